/*
 * Writes the visible event rows to a file when SIGUSR1 arrives. The signal handler merely sends a
 * byte through a socket pair; a notifier on the other end wakes the event loop, where Qt may be
 * used. There the window is repainted first, and a zero timer then runs Describe and WriteFile in
 * a later turn of the loop.
 */
#include "EventRowsDump.h"

#include "CZVBaseView.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTableView>
#include <QTimer>

#include <zvtrace/trace.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.EventRowsDump");
    return logger;
}

// The handler's end of the wake-up pair; written by the signal handler only.
int g_signalSide = -1;

// Runs in signal context, where only async-signal-safe calls such as write() are allowed: no
// logging, allocation or Qt. errno is restored because the interrupted code may be about to read
// it.
void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending request.
    [[maybe_unused]] const auto written = ::write(g_signalSide, &byte, 1);
    errno = saved;
}

// Tabs separate the cells and line feeds the rows in the output, so neither may survive inside a
// text.
QString OneLine(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Fills a neighbouring ".part" file and renames it over the target, so a reader finds either the
// old content or the complete new one. On failure after the open, the partial file is removed and
// the target stays as it was.
bool WriteFile(const std::string& path, const QByteArray& content)
{
    const std::string temporary = path + ".part";
    // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link; O_TRUNC discards
    // what an interrupted earlier run left behind.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    qsizetype done = 0;
    while (done < content.size()) {
        // write() may accept fewer bytes than offered, so the loop goes on from done; an
        // interruption by a signal is retried and does not count as a failure.
        const auto n = ::write(fd, content.constData() + done, static_cast<std::size_t>(content.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        done += n;
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

QString EventRowsDump::Describe(const CZVBaseView& view)
{
    const QWidget* window = view.window();
    QString text = QStringLiteral("window 0x%1 %2x%3\n")
                       .arg(QString::number(window->winId(), 16))
                       .arg(window->width())
                       .arg(window->height());
    const QTableView* table = view.EventView();
    const EventListModel* model = view.Model();
    // With the table hidden or empty, the window line alone is the whole answer.
    if (table == nullptr || model == nullptr || !table->isVisible() || model->rowCount() == 0) {
        return text;
    }
    const int height = table->viewport()->height();
    const int first = table->rowAt(0);
    int last = table->rowAt(height - 1);
    if (first < 0) {
        return text;
    }
    // rowAt gives -1 where no row lies. With 3 rows that end above the lower edge, the bottom
    // probe yields -1 and last becomes 2.
    if (last < 0) {
        last = model->rowCount() - 1;
    }
    for (int row = first; row <= last; ++row) {
        text += QStringLiteral("row");
        for (const auto& cell : model->RowTexts(row)) {
            text += QLatin1Char('\t') + OneLine(cell);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

bool EventRowsDump::InstallFromEnvironment(std::function<const CZVBaseView*()> view)
{
    const char* target = std::getenv("ZV_VIEW_ROWS");
    if (target == nullptr || target[0] == '\0' || g_signalSide >= 0) {
        return true;
    }
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        ZV_TRACE_WARN(Logger(), "no wake-up pair for the row dump: " << errno);
        return false;
    }
    // Set before sigaction, since a signal may arrive as soon as the handler is installed and the
    // handler writes to this descriptor.
    g_signalSide = pair[0];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls elsewhere in the program resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGUSR1, &action, nullptr) != 0) {
        ZV_TRACE_WARN(Logger(), "the row dump's signal could not be caught: " << errno);
        return false;
    }
    // Lives until the program ends, like the signal disposition.
    auto* notifier = new QSocketNotifier(pair[1], QSocketNotifier::Read, QCoreApplication::instance());
    const std::string path = target;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd = pair[1], path, view = std::move(view)] {
        char bytes[64];
        // Empties the non-blocking socket until read() reports no more data; several signals that
        // arrived together thus lead to one dump.
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        const CZVBaseView* current = view();
        if (current == nullptr) {
            return;
        }
        // What is written must be on the screen already: paint now, and
        // write once the event loop has handed the picture to the display.
        current->window()->repaint();
        QTimer::singleShot(0, notifier, [path, view] {
            // The view is asked for again because it may have gone between the repaint and this
            // later turn.
            if (const CZVBaseView* shown = view()) {
                if (!WriteFile(path, EventRowsDump::Describe(*shown).toUtf8())) {
                    ZV_TRACE_WARN(Logger(), "the rows could not be written to " << path);
                }
            }
        });
    });
    return true;
}
