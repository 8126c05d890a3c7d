/*
 * Serves positioned reads from a shared descriptor to qpdf, pretending that the file ends at a
 * given limit. Small reads are copied out of one cached window and large ones go straight to the
 * caller's buffer. The position is kept here and passed to pread, so the descriptor's own offset
 * is neither used nor moved. Line scanning relies on the window that read() has just filled.
 */
#include "FdInputSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace peltoapi::pdf::detail {

namespace {
constexpr std::size_t kWindow = 64 * 1024;
}

// The cached size starts at zero, so no position counts as cached and the first small read fills
// the window.
FdInputSource::FdInputSource(std::shared_ptr<const UniqueFd> fd, std::uint64_t limit, std::string name)
    : fd_(std::move(fd)), limit_(static_cast<qpdf_offset_t>(limit)), name_(std::move(name)),
      cache_(kWindow)
{
}

void FdInputSource::seek(qpdf_offset_t offset, int whence)
{
    // Stands for SEEK_SET; the two other modes replace it.
    qpdf_offset_t target = offset;
    if (whence == SEEK_CUR) target = position_ + offset;
    if (whence == SEEK_END) target = limit_ + offset;
    // Only a negative target is refused. A target beyond the limit is kept, and the next read
    // there returns 0.
    if (target < 0) throw std::range_error(name_ + ": seek before the start of the file");
    position_ = target;
}

size_t FdInputSource::read(char* out, size_t length)
{
    // A short count means the end of the input to qpdf: fill what is asked.
    last_offset = position_;
    std::size_t done = 0;
    while (done < length && position_ < limit_) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<qpdf_offset_t>(static_cast<qpdf_offset_t>(length - done), limit_ - position_));
        const bool cached = position_ >= cacheStart_ &&
                            position_ < cacheStart_ + static_cast<qpdf_offset_t>(cacheSize_);
        if (!cached && want >= kWindow) {
            // Large reads (stream data) bypass the window.
            const ssize_t got = ::pread(fd_->get(), out + done, want, static_cast<off_t>(position_));
            // Nothing has advanced yet, so the loop simply repeats the same read after a signal.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw ReadFailure(name_ + ": " + errnoText(errno));
            // The file is shorter than the limit; without this exit the loop would never end.
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
            position_ += static_cast<qpdf_offset_t>(got);
            continue;
        }
        if (!cached) {
            const std::size_t fill =
                static_cast<std::size_t>(std::min<qpdf_offset_t>(kWindow, limit_ - position_));
            const ssize_t got = ::pread(fd_->get(), cache_.data(), fill, static_cast<off_t>(position_));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw ReadFailure(name_ + ": " + errnoText(errno));
            cacheStart_ = position_;
            cacheSize_ = static_cast<std::size_t>(got);
            if (cacheSize_ == 0) break;
        }
        const std::size_t inWindow = static_cast<std::size_t>(position_ - cacheStart_);
        // A read may straddle the window's end: with 65536 bytes cached from 0, position 65530 and
        // 10 bytes wanted, 6 are copied here and the next round refills the window for the other
        // 4.
        const std::size_t n = std::min(want, cacheSize_ - inWindow);
        std::memcpy(out + done, cache_.data() + inWindow, n);
        done += n;
        position_ += static_cast<qpdf_offset_t>(n);
    }
    return done;
}

// Returns the offset of the line end and leaves the position after the whole run of CR and LF. For
// "ab", CR, LF, "cd" read from 0 it returns 2 and leaves the position at 4.
qpdf_offset_t FdInputSource::findAndSkipNextEOL()
{
    // qpdf reads a cross-reference table line by line through this: the
    // line's end is looked for in the window itself, which read() refills
    // only when the position leaves it.
    const auto isEol = [](char c) { return c == '\r' || c == '\n'; };
    qpdf_offset_t eol = -1;
    while (eol < 0) {
        char ch = 0;
        // The input ended without a line end, so its end is returned instead.
        if (read(&ch, 1) != 1) return position_;
        if (isEol(ch)) {
            eol = position_ - 1;
            break;
        }
        // read() left the position inside the window (or at its end).
        const char* window = cache_.data();
        // A one-byte read always goes through the window, never the direct path, so the position
        // lies within the cached bytes or just behind them.
        std::size_t at = static_cast<std::size_t>(position_ - cacheStart_);
        while (at < cacheSize_ && !isEol(window[at])) ++at;
        position_ = cacheStart_ + static_cast<qpdf_offset_t>(at);
        if (at < cacheSize_) {
            eol = position_;
            ++position_;
        }
    }
    char ch = 0;
    while (read(&ch, 1) == 1) {
        if (!isEol(ch)) {
            // The first character of the next line was consumed to find the end of the run, so it
            // is given back.
            unreadCh(ch);
            break;
        }
    }
    return eol;
}

} // namespace peltoapi::pdf::detail
