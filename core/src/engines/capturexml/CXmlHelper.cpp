/*
 * Reads values out of XML by searching the text, without building a tree or decoding entities.
 * Load puts the file's text into text_ and strips its comments; FindElement sets a name and
 * rewinds, and NextElement goes on from position_. Walk follows a path by giving the text of each
 * element found to a new helper, down to the attribute or the elements of the last step.
 * CountNodes and GetNodeValue are both built on Walk, and status_ carries the outcome from step to
 * step.
 */
#include "engines/capturexml/CXmlHelper.h"

#include "zvplatform/files.h"

using Zorvalis::Configuration::CXpathDescriptor;

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

CXmlHelper::CXmlHelper(std::string text) : text_(std::move(text)) { StripComments(); }

std::string CXmlHelper::FromFileContent(std::string_view content)
{
    std::string text;
    text.reserve(content.size() + content.size() / 16 + 2);
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = content.size();
        std::string_view line = content.substr(start, end - start);
        if (!last && line.ends_with('\r'))
            line.remove_suffix(1);
        text.append(line);
        // Every line gets the same ending, the last one too even if the file has none there:
        // "a\r\nb" becomes "a\n\rb\n\r".
        text.append("\n\r");
        start = end + 1;
    }
    return text;
}

int CXmlHelper::Load(const std::string& path)
{
    status_ = kFound;
    std::string content;
    if (!zv::platform::readFile(path, kReadLimit, content)) {
        // text_ is untouched here and still holds what it held before, so the caller has to go by
        // the result.
        status_ = kNotOpened;
        return kNotOpened;
    }
    text_ = FromFileContent(content);
    position_ = 0;
    elementName_.clear();
    StripComments();
    return kFound;
}

void CXmlHelper::StripComments()
{
    status_ = kFound;
    // The text before a removed comment holds no opener, so a new one can
    // only begin in the three characters before the cut (an opener that the
    // removal joined together).
    std::size_t from = 0;
    for (;;) {
        const auto c = text_.find("<!--", from);
        if (c == std::string::npos)
            return;
        const auto e = text_.find("-->", c);
        if (e == std::string::npos) {
            // A comment that is never closed takes the rest of the text with it.
            text_.erase(c);
            return;
        }
        text_.erase(c, e + 3 - c);
        // After a cut at 10 the search resumes at 7, after a cut at 2 it resumes at 0.
        from = c >= 3 ? c - 3 : 0;
    }
}

std::string CXmlHelper::FindElement(const std::string& name)
{
    elementName_ = trimmed(name);
    position_ = 0;
    return NextElement();
}

std::string CXmlHelper::NextElement()
{
    status_ = kNotFound;
    if (position_ > text_.size())
        return {};
    // The character after the name keeps a search for DOC from stopping at DOCUMENT.
    auto s = text_.find("<" + elementName_ + ">", position_);
    if (s == std::string::npos)
        s = text_.find("<" + elementName_ + " ", position_);
    if (s == std::string::npos)
        return {};
    const auto e = text_.find('>', s);
    if (e == std::string::npos)
        return {};
    std::size_t end = e;
    // A self-closing element ends at its own bracket; otherwise it runs to the first closing tag
    // of its name.
    if (text_[e - 1] != '/') {
        const auto c = text_.find("</" + elementName_ + ">", s);
        if (c == std::string::npos)
            return {};
        end = text_.find('>', c);
    }
    status_ = kFound;
    // Past the whole element, so the next call looks for a following one and not inside this one.
    position_ = end + 1;
    return text_.substr(s, end + 1 - s);
}

std::string CXmlHelper::GetAttribute(const std::string& step)
{
    status_ = kNotFound;
    const std::string name = step.empty() ? std::string() : step.substr(1);
    if (position_ > text_.size())
        return {};
    const auto a = text_.find(name, position_);
    if (a == std::string::npos)
        return {};
    const auto q = text_.find('=', a);
    if (q == std::string::npos || q + 1 >= text_.size())
        return {};
    const auto v = q + 1;
    std::size_t end;
    std::size_t begin = v;
    if (text_[v] == '"') {
        begin = v + 1;
        end = text_.find('"', begin);
    } else {
        end = text_.find_first_of(" \t\n\r>", v);
    }
    if (end == std::string::npos)
        return {};
    status_ = kFound;
    return text_.substr(begin, end - begin);
}

// The name runs to the first space after the bracket; text without such a space gives an empty
// name, which ParseEntry refuses.
std::string CXmlHelper::GetElementName() const
{
    const auto l = text_.find('<');
    if (l == std::string::npos)
        return {};
    const auto b = text_.find(' ', l);
    if (b == std::string::npos)
        return {};
    return trimmed(std::string_view(text_).substr(l + 1, b - l - 1));
}

std::string CXmlHelper::GetText()
{
    status_ = kNotFound;
    if (position_ > text_.size())
        return {};
    const auto g = text_.find('>', position_);
    if (g == std::string::npos)
        return {};
    // Set before the content is looked at, so an element without text still counts as a node in
    // Walk.
    status_ = kFound;
    const auto l = text_.rfind('<');
    if (l == std::string::npos || l <= g)
        return {};
    return trimmed(std::string_view(text_).substr(g + 1, l - g - 1));
}

std::string CXmlHelper::Walk(const CXpathDescriptor& xpath, bool counting, int index, bool whole, int& count)
{
    const int depth = xpath.getDepth();
    const bool attribute = xpath.isLastOption();
    count = 0;
    std::string value;
    if (depth < 2) {
        status_ = kNotFound;
        return value;
    }
    status_ = kFound;
    std::string current = FindElement(xpath.getPathpartAt(0));
    if (current.empty())
        status_ = kNotFound;
    int i = 0;
    while (status_ == kFound && i < depth) {
        CXmlHelper h(current);
        ++i;
        // For /A/B/@X each B inside A is tried here, and those without X are neither counted nor
        // numbered.
        if (i == depth - 2 && attribute) {
            const std::string step = xpath.getPathpartAt(i + 1);
            current = h.FindElement(xpath.getPathpartAt(i));
            int k = -1;
            while (!current.empty() && (counting || k != index)) {
                CXmlHelper h2(current);
                value = h2.GetAttribute(step);
                if (h2.status_ == kFound) {
                    ++count;
                    ++k;
                }
                current = h.NextElement();
            }
            status_ = kFound;
            break;
        }
        // For /A/@X the attribute is on the root element itself, so the count is 0 or 1.
        if (i >= depth - 2 && attribute) {
            value = h.GetAttribute(xpath.getPathpartAt(i));
            if (h.status_ == kFound)
                ++count;
            status_ = kFound;
            break;
        }
        if (i == depth - 1 && !attribute) {
            current = h.FindElement(xpath.getPathpartAt(i));
            // k is the index of the element last read; as it starts at -1, index 0 stops the loop
            // after the first.
            int k = -1;
            while (!current.empty() && (counting || k != index)) {
                CXmlHelper h2(current);
                const std::string content = h2.GetText();
                if (h2.status_ == kFound)
                    ++count;
                value = whole ? current : content;
                ++k;
                current = h.NextElement();
            }
            status_ = kFound;
            break;
        }
        // Steps above the last go into the first match alone.
        current = h.FindElement(xpath.getPathpartAt(i));
        status_ = h.status_;
    }
    return value;
}

int CXmlHelper::CountNodes(const CXpathDescriptor* xpath)
{
    if (xpath == nullptr) {
        status_ = kNotFound;
        return 0;
    }
    int count = 0;
    Walk(*xpath, true, 0, false, count);
    return count;
}

int CXmlHelper::Evaluate(const CXpathDescriptor* xpath)
{
    // Judged by the count, since Walk can end with kFound although nothing matched.
    status_ = CountNodes(xpath) > 0 ? kFound : kNotFound;
    return status_;
}

std::string CXmlHelper::GetNodeValue(const CXpathDescriptor* xpath, int index, bool whole)
{
    // Without the count check an index past the end would return the last element's text, as Walk
    // keeps the value it read last.
    if (xpath == nullptr || CountNodes(xpath) <= index) {
        status_ = kNotFound;
        return {};
    }
    int count = 0;
    return Walk(*xpath, false, index, whole, count);
}
