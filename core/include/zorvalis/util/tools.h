#pragma once
// Static helpers of the core and the desktop program: certificate display,
// message pumping, paths, number checks, trimming, file size.
//
// Showing a file, pumping window messages and showing message boxes are the
// desktop program's business: it installs the hooks below at start-up.
// Without them a certificate is not shown, nothing is pumped and a message
// box goes to stderr and syslog.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class tools {
public:
    // Opens a file in the desktop's viewer for it; true when the viewer was
    // started.
    using OpenFileHook = std::function<bool(const std::string& path)>;
    // Dispatches the window messages waiting for the calling thread.
    using MessagePumpHook = std::function<void()>;
    enum class BoxIcon { Information, Warning, Error, Question };
    // Shows a message box of code that has no window of its own and returns
    // once it was closed (or handled otherwise); any thread may call it.
    using MessageBoxHook = std::function<void(const std::string& caption, const std::string& text, BoxIcon icon)>;

    tools() = default;
    tools(const tools&) = default;
    tools& operator=(const tools&) = default;
    virtual ~tools() = default;

    // Install a hook (an empty function removes it) and return the one
    // replaced. Thread-safe; a hook is called without any lock held.
    static OpenFileHook SetOpenFileHook(OpenFileHook hook);
    static MessagePumpHook SetMessagePumpHook(MessagePumpHook hook);
    // The same for the message boxes raised inside this library. Its
    // platform layer is a private copy that no one outside can reach: this
    // setter is the way in for the desktop program's boxes.
    static MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

    // Raises a message box as the library's own code does: through the
    // hook, or "caption: text" to stderr and syslog without one.
    static void ShowMessageBox(const std::string& caption, const std::string& text, BoxIcon icon);

    // Hands `path` to the open hook; false without one or when it fails.
    static bool OpenFile(const std::string& path);

    // Writes the certificate's DER bytes to a new file "vraskXXXXXX.cer"
    // (mode 0600, six random letters and digits for the X) in the private folder of
    // GetDefaultPathForCertSavings and opens it through the open hook. False
    // without bytes, without a hook or a usable folder, when the file cannot
    // be written, or when the hook fails (the file is removed then). Files
    // of earlier calls older than an hour are removed.
    static bool DisplayCert(const unsigned char* encoded, std::size_t length);
    // The same with the DER bytes of a card-reader certificate handle, as
    // the signature provider gives them; false for a null handle.
    static bool DisplayCertSSL(void* certificate);

    // The private folder for such files, created when missing (mode 0700,
    // owned by the user): below $XDG_RUNTIME_DIR when it is set, else below
    // the user's cache folder, never in a shared temporary folder. Empty
    // when no such folder can be had.
    static std::string GetDefaultPathForCertSavings();

    // Calls the message pump hook once; nothing without it.
    static void DoEvents();
    // Returns after `milliseconds` by the monotonic clock, calling the
    // message pump hook in between (about every 10 ms) when one is
    // installed.
    static void SleepLocal(int milliseconds);

    // True when the file-status query succeeds (file, folder or other).
    static bool FileExist(const char* path);
    // Size in bytes of a regular file that can be opened for reading; -1
    // otherwise (also for folders).
    static long filesize(const char* path);
    static bool fileexists(const char* path);

    // The folder of the running program, ending with "/".
    static std::string GetApplicationDir();

    // 1 when every character is a digit 0 to 9 (also for an empty text).
    static int IsNatural(std::string_view text);
    // 1 when the text holds at most one "." and is natural without it (so
    // "", "." and "1.5" are numeric, "1.2.3" and "-1" are not).
    static int IsNumeric(std::string_view text);

    // Remove every leading (trailing) character of `text` that occurs in
    // `set`, in place; an empty or null set removes nothing. Return 0.
    static int TrimLeft(char* text, const char* set);
    static int TrimRight(char* text, const char* set);
};
