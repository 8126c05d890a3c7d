#pragma once
// The built-in message tables and the texts made from them.
//
// Every text the station shows to an operator or writes into an event comes
// from one of two constant tables, English and German, addressed by a
// message id. The process-wide switch CMsg::m_iLanguage picks the table at
// every lookup: 0 English, any other value German. Texts are UTF-8.

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

// One entry of a message table. text is null for a message that has no text.
struct MessageTableEntry {
    std::uint32_t id;
    const char* text;
};

// The id of the entry that ends a table.
inline constexpr std::uint32_t kMessageTableEnd = 0xFFFFFFFFu;

// The table of a language (0 English, any other value German), ended by an
// entry with the id kMessageTableEnd. Constant data of the library, valid for
// the life of the process; both tables hold the same ids.
const MessageTableEntry* GetMessageTable(int language);

// The text of a message id in the language the switch selects when it is
// created. An id that is not in the table gives "----Error in Stringtable----",
// an id without text "???". A CMsg is a std::string and is copied like one;
// a later change of the switch does not change it.
class CMsg : public std::string {
public:
    explicit CMsg(unsigned int id);
    CMsg(const CMsg&) = default;
    CMsg& operator=(const CMsg&) = default;
    CMsg(CMsg&&) = default;
    CMsg& operator=(CMsg&&) = default;
    virtual ~CMsg();

    // The table's own text of the id in the current language, valid for the
    // life of the process; the caller must not free it. An id that is not in
    // the table gives "----Error in Stringtable----"; an id without text gives
    // an empty text, never a null pointer, since callers format the result
    // into records.
    static const char* GetRessString(unsigned int id);

    // The revision number in a revision keyword text such as "$Rev: 1203 $"
    // or "$Revision: 1203 $": the first blank-separated word once the keyword
    // and the first "$" after it are blanked. Only the first 255 characters
    // count. With no text (null) the built-in "$Rev: 988 $" is read, giving
    // "988". A text with neither keyword holds no revision and gives an empty
    // text. Safe on any thread.
    static std::string GetSvnRev(const char* keyword = nullptr);

    // 0 selects English, any other value German; 1 when the library is
    // loaded. Read at every lookup; may be read and written on any thread.
    static std::atomic<int> m_iLanguage;

private:
    // Assigns the text of the id (or the error text) and returns it.
    const char* LoadStringA(unsigned int id);
};

// The failure of formatting a text with numbered inserts: an insert beyond
// the arguments given, an argument of another kind than the insert's type,
// or a type that is not supported. Thrown by CFMsg and FormatMessageText.
class MessageFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One argument of a formatted message: a text, a whole number or a real
// number. Texts are taken by value; a null C string is refused.
class FormatArgument {
public:
    enum class Kind { Text, Signed, Unsigned, Real };

    FormatArgument(const char* text);
    FormatArgument(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
    FormatArgument(std::string_view text) : kind_(Kind::Text), text_(text) {}
    template <typename T>
        requires(std::integral<T> && !std::same_as<T, bool> && std::is_signed_v<T>)
    FormatArgument(T value) : kind_(Kind::Signed), signed_(value)
    {
    }
    template <typename T>
        requires(std::integral<T> && !std::same_as<T, bool> && std::is_unsigned_v<T>)
    FormatArgument(T value) : kind_(Kind::Unsigned), unsigned_(value)
    {
    }
    template <std::floating_point T>
    FormatArgument(T value) : kind_(Kind::Real), real_(static_cast<double>(value))
    {
    }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    long long signedValue() const { return signed_; }
    unsigned long long unsignedValue() const { return unsigned_; }
    double realValue() const { return real_; }

private:
    Kind kind_;
    std::string text_;
    long long signed_ = 0;
    unsigned long long unsigned_ = 0;
    double real_ = 0.0;
};

// Formats a text with numbered inserts, by the message-formatting rules:
//   %1 … %99     the argument of that number (from 1) as a text; the same
//                insert may appear any number of times and in any order
//   %N!fmt!      the argument as the printf conversion fmt: flags "-+ #0",
//                a width and a precision of at most four digits each, an
//                optional size letter (h, l, ll, I64, …; the argument's own
//                size is used) and one of d i u o x X (whole numbers), e E f
//                F g G (real numbers), s (texts)
//   %0           ends the text here
//   %% %n %r %t %b %. %!   "%", line feed, carriage return, tab, blank, ".", "!"
// Any other "%" stays as it is, and line feeds in the text stay too.
// Throws MessageFormatError when an insert names an argument beyond args or
// its type does not fit the argument.
std::string FormatMessageText(std::string_view pattern, std::span<const FormatArgument> args);

// The text of a message id (looked up as by CMsg) formatted with the
// arguments after the id as numbered inserts (FormatMessageText). An id that
// is not in the table formats "----Error in Stringtable----", an id without
// text gives "???". Throws MessageFormatError when the formatting fails.
// A CFMsg is a std::string and is copied like one.
class CFMsg : public std::string {
public:
    template <typename... Args>
    explicit CFMsg(unsigned int id, const Args&... args)
        : std::string(format(id, std::array<FormatArgument, sizeof...(Args)>{FormatArgument(args)...}))
    {
    }

private:
    static std::string format(unsigned int id, std::span<const FormatArgument> args);
};
