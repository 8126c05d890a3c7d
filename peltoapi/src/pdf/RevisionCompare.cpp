#include "RevisionCompare.h"

#include "ObjectScan.h"
#include "PdfError.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <memory_resource>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace peltoapi::pdf {

namespace {

// What an object of the earlier revision is, as far as later revisions may
// change it.
enum class Role {
    Fixed,         // no change at all: everything not named below
    Page,          // a page: may gain /Annots
    Annots,        // a page's /Annots: may gain widgets of new fields
    Catalog,       // may gain /AcroForm, /Names and /DSS
    AcroForm,      // may gain /Fields, /SigFlags, /DA and /DR
    Fields,        // the form's /Fields: may gain new signature and read-only fields
    Resources,     // the form's /DR: may gain entries
    ResourceGroup, // a dictionary of /DR (/Font, ...): may gain entries
    PageResources, // a page's /Resources: as Fixed
    PageResourceGroup,   // a dictionary of a page's /Resources: as Fixed
    SharedResources,     // both /DR and a page's /Resources: may gain entries its pages do not name
    SharedResourceGroup, // a dictionary of such: may gain entries its pages do not name
    NameDict,      // the catalog's /Names: may gain /EmbeddedFiles
    NameTree,      // a node of the embedded-files name tree: keeps its names
    NameKids,      // a node's /Kids: may gain nodes
    NamePairs,     // a node's /Names: may gain pairs
    Permissions,   // the catalog's /Perms: as Fixed; its values are signature dictionaries
    Free,          // /DSS and a node's /Limits: may change
};

bool isGroup(Role role)
{
    return role == Role::ResourceGroup || role == Role::PageResourceGroup || role == Role::SharedResourceGroup;
}

bool isResources(Role role)
{
    return role == Role::Resources || role == Role::PageResources || role == Role::SharedResources || isGroup(role);
}

// Whether role `a` lets no more change than role `b`: Fixed is below every
// role; a page's /Annots (new widgets of new signature fields) below the
// form's /Fields (new signature fields); a dictionary of resources (keeps
// its entries) below the resources that hold such dictionaries. The roles
// of resources that are both the form's and a page's are placed below each
// of the two as well, although they let add what a page's resources alone
// may not: see meet(). Other roles let different things change and are
// not ordered.
bool within(Role a, Role b)
{
    if (a == b || a == Role::Fixed || (a == Role::Annots && b == Role::Fields)) return true;
    switch (a) {
    case Role::ResourceGroup: return b == Role::Resources;
    case Role::PageResourceGroup: return b == Role::PageResources;
    case Role::SharedResources: return b == Role::Resources || b == Role::PageResources;
    case Role::SharedResourceGroup: return isResources(b);
    default: return false;
    }
}

// The role of an object that two paths give two roles: the more restrictive
// one, and Fixed for two that are not ordered, since what either lets change
// would change the other's object too. Resources that are the form's /DR
// and a page's /Resources at once (as some producers share one dictionary)
// are the exception: they may gain what /DR may gain, as long as no page
// that uses them names it already, since only then does the page look the
// same with the gain as without it. Pages are not met: they are known from
// the page tree before any role is given and stay pages whatever else lists
// them, as their rules are Fixed's but for /Annots, which every later
// signature needs.
Role meet(Role a, Role b)
{
    if (within(a, b)) return a;
    if (within(b, a)) return b;
    if (isResources(a) && isResources(b)) {
        const bool pageAndForm = (a == Role::Resources && b == Role::PageResources) ||
                                 (a == Role::PageResources && b == Role::Resources);
        return pageAndForm ? Role::SharedResources : Role::SharedResourceGroup;
    }
    return Role::Fixed;
}

// Objects of these roles may be written anew at another object number;
// all others must stay at their number.
bool redefinable(Role role)
{
    return role != Role::Fixed && role != Role::Page && role != Role::PageResources &&
           role != Role::PageResourceGroup && role != Role::Permissions;
}

// The role of the value of entry `key` of a dictionary of role `parent`.
Role entryRole(Role parent, std::string_view key)
{
    switch (parent) {
    case Role::Catalog:
        if (key == "/AcroForm") return Role::AcroForm;
        if (key == "/Names") return Role::NameDict;
        if (key == "/DSS") return Role::Free;
        if (key == "/Perms") return Role::Permissions;
        return Role::Fixed;
    case Role::AcroForm:
        if (key == "/Fields") return Role::Fields;
        if (key == "/DR") return Role::Resources;
        return Role::Fixed;
    case Role::Resources: return Role::ResourceGroup;
    case Role::PageResources: return Role::PageResourceGroup;
    case Role::SharedResources: return Role::SharedResourceGroup;
    case Role::Page:
        if (key == "/Annots") return Role::Annots;
        if (key == "/Resources") return Role::PageResources;
        return Role::Fixed;
    case Role::NameDict: return key == "/EmbeddedFiles" ? Role::NameTree : Role::Fixed;
    case Role::NameTree:
        if (key == "/Kids") return Role::NameKids;
        if (key == "/Names") return Role::NamePairs;
        if (key == "/Limits") return Role::Free;
        return Role::Fixed;
    default: return Role::Fixed;
    }
}

// The role of the elements of an array of role `parent`: the fields of
// /Fields and the annotations of /Annots are Fixed like the names and
// values of a name tree node.
Role elementRole(Role parent) { return parent == Role::NameKids ? Role::NameTree : Role::Fixed; }

std::string objectName(QPDFObjectHandle object)
{
    return object.isIndirect() ? "object " + object.getObjGen().unparse(' ') : "a direct object";
}

// A number written in PDF syntax as an exact decimal in one canonical form
// (no sign for zero, no leading or trailing zeros, no empty fraction), so
// that 595, 595.0 and +0595.00 read alike. Text that is no plain decimal
// stays as written and equals only itself.
std::string canonicalNumber(const std::string& text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::string whole;
    std::string fraction;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            (point ? fraction : whole).push_back(c);
        } else {
            return "?" + text;
        }
    }
    if (whole.empty() && fraction.empty()) return "?" + text;
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (whole.empty()) whole = "0";
    std::string canonical = whole;
    if (!fraction.empty()) canonical += "." + fraction;
    if (negative && canonical != "0") canonical.insert(0, "-");
    return canonical;
}

std::string numberText(QPDFObjectHandle number)
{
    return canonicalNumber(number.isInteger() ? std::to_string(number.getIntValue()) : number.getRealValue());
}

// The value of a number; nothing for a real whose text is no plain decimal
// or lies beyond a double.
std::optional<double> numberValue(QPDFObjectHandle number)
{
    if (number.isInteger()) return static_cast<double>(number.getIntValue());
    const std::string text = number.getRealValue();
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Reals that differ by less than this share of the larger magnitude (of 1
// for magnitudes below 1) are the same number written with other digits.
// Writers keep up to 17 significant digits, and those that write an object
// again keep fewer (ten decimal places, or the six to nine digits of a
// float), so the same value comes back up to about 1e-10 apart; readers
// hold reals as floats (a relative precision of about 1e-7), and PDF
// promises them no more than five decimal places. A millionth lies between
// the two with room on both sides: nothing any reader shows differs.
constexpr double kRealTolerance = 1e-6;

// Whether two numbers are the same: integers only when equal, an integer
// and a real when the real is within the tolerance of the integer and
// rounds to it (so that a flag or a count written as a real meets no
// neighbour), two reals within the tolerance.
bool sameNumber(QPDFObjectHandle a, QPDFObjectHandle b)
{
    if (numberText(a) == numberText(b)) return true;
    if (a.isInteger() && b.isInteger()) return false;
    const std::optional<double> x = numberValue(a);
    const std::optional<double> y = numberValue(b);
    if (!x || !y) return false;
    const auto roundsTo = [](QPDFObjectHandle number, double other) {
        constexpr double kMaxRounded = 9.0e18;
        return !number.isInteger() ||
               (std::fabs(other) < kMaxRounded && std::llround(other) == number.getIntValue());
    };
    if (!roundsTo(a, *y) || !roundsTo(b, *x)) return false;
    return std::fabs(*x - *y) <= kRealTolerance * std::max({1.0, std::fabs(*x), std::fabs(*y)});
}

// Whether two direct values that hold no further objects mean the same:
// numbers by value whatever their notation and to the precision that
// writers keep (sameNumber), names and strings by their
// decoded bytes (/A#42 is /AB, (A) is <41>), everything else as written.
bool sameScalar(QPDFObjectHandle a, QPDFObjectHandle b)
{
    if (a.isNumber() || b.isNumber()) return a.isNumber() && b.isNumber() && sameNumber(a, b);
    if (a.getTypeCode() != b.getTypeCode()) return false;
    switch (a.getTypeCode()) {
    case ::ot_null: return true;
    case ::ot_boolean: return a.getBoolValue() == b.getBoolValue();
    case ::ot_name: return a.getName() == b.getName();
    case ::ot_string: return a.getStringValue() == b.getStringValue();
    default: return a.unparseBinary() == b.unparseBinary();
    }
}

// Thrown on the first forbidden change; caught by Comparison::run.
struct Forbidden {
    std::string what;
};

// Page trees, name trees and field ancestries deeper than this are broken
// or hostile; what lies deeper keeps no freedom.
constexpr int kMaxTreeDepth = 64;

// Objects larger than this (up to a stream's data) are read by qpdf.
constexpr std::size_t kMaxScanBytes = 16 * 1024 * 1024;

// The bytes of a document, read in blocks that are kept for a while: the
// objects a walk reads one after another mostly lie near each other.
class FileWindow {
public:
    explicit FileWindow(const PdfDocument& document) : document_(document) {}

    // The bytes [offset, offset + length) as far as the document has them;
    // valid until the next call. Throws PdfError when they cannot be read.
    std::string_view read(std::uint64_t offset, std::size_t length)
    {
        const std::uint64_t size = document_.size();
        if (offset >= size) return {};
        length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset));
        text_.clear();
        if (length > kBlock * 4) {
            document_.readBase(offset, length, [this](std::span<const unsigned char> chunk) {
                text_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            });
            return text_;
        }
        for (std::uint64_t at = offset; at < offset + length;) {
            const std::string& block = blockAt(at / kBlock);
            const std::size_t from = static_cast<std::size_t>(at % kBlock);
            const std::size_t take =
                std::min<std::size_t>(block.size() - from, static_cast<std::size_t>(offset + length - at));
            text_.append(block, from, take);
            at += take;
        }
        return text_;
    }

private:
    static constexpr std::size_t kBlock = 16 * 1024;
    static constexpr std::size_t kBlocks = 64;

    const std::string& blockAt(std::uint64_t index)
    {
        const auto known = blocks_.find(index);
        if (known != blocks_.end()) return known->second;
        if (blocks_.size() >= kBlocks) {
            blocks_.erase(order_.front());
            order_.pop_front();
        }
        const std::uint64_t offset = index * kBlock;
        const std::uint64_t length = std::min<std::uint64_t>(kBlock, document_.size() - offset);
        std::string block;
        document_.readBase(offset, length, [&block](std::span<const unsigned char> chunk) {
            block.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        });
        order_.push_back(index);
        return blocks_.emplace(index, std::move(block)).first->second;
    }

    const PdfDocument& document_;
    std::map<std::uint64_t, std::string> blocks_;
    std::deque<std::uint64_t> order_;
    std::string text_;
};

// A value of the earlier revision as the walk reads it: one read from the
// object's bytes (`scanned`), or qpdf's.
struct Value {
    explicit Value(const detail::ScannedValue* value, bool streamDictionary = false)
        : scanned(value), stream(streamDictionary)
    {
    }
    explicit Value(QPDFObjectHandle object) : handle(std::move(object)) {}

    const detail::ScannedValue* scanned = nullptr;
    // The scanned value is a stream's dictionary.
    bool stream = false;
    // qpdf's accessors are not const.
    mutable QPDFObjectHandle handle;
};

// What qpdf reads for an entry that is not there or an object that is not
// listed.
const detail::ScannedValue& nullValue()
{
    static const detail::ScannedValue value = [] {
        detail::ScannedValue null;
        null.kind = detail::ScannedValue::Kind::Null;
        return null;
    }();
    return value;
}

class Comparison {
public:
    // `signingOnly`: of the additions the rule allows, only those of
    // signing (a certification with permission 2 or 3).
    Comparison(PdfDocument& revision, PdfDocument& current, bool signingOnly, detail::Reading reading)
        : old_(revision.qpdf()), now_(current.qpdf()), oldXRef_(old_.getXRefTable()), nowXRef_(now_.getXRefTable()),
          signingOnly_(signingOnly), bytes_(revision), quick_(reading == detail::Reading::Quick)
    {
        // qpdf counts offsets from the header when bytes precede it.
        try {
            if (quick_) quick_ = bytes_.read(0, 5) == "%PDF-";
        } catch (const PdfError&) {
            quick_ = false;
        }
    }

    std::optional<std::string> run()
    {
        try {
            QPDFObjectHandle oldRoot = old_.getTrailer().getKey("/Root");
            QPDFObjectHandle newRoot = now_.getTrailer().getKey("/Root");
            findPages(entry(contentOf(Value(oldRoot)), "/Pages"), 0);
            assignRoles(Value(oldRoot));
            compare(oldRoot, newRoot, Role::Catalog, "the catalog");
            while (!jobs_.empty()) {
                Job job = std::move(jobs_.front());
                jobs_.pop_front();
                if (!job.old.isInitialized()) {
                    if (passThrough(job.id, job.role)) continue;
                    job.old = old_.getObject(job.id);
                    job.now = now_.getObject(job.id);
                    job.where = objectName(job.old);
                } else if (job.old.isIndirect() && job.now.isIndirect() &&
                           job.old.getObjGen() == job.now.getObjGen() && passThrough(job.old.getObjGen(), job.role)) {
                    continue;
                }
                readByQpdf(0, job.old);
                readByQpdf(1, job.now);
                compareContent(job.old, job.now, job.role, job.where);
            }
        } catch (const Forbidden& change) {
            return change.what;
        }
        return std::nullopt;
    }

    detail::ComparisonCounts counts() const { return {parsed_.size(), scanned_}; }

private:
    // A job that passThrough() queued has no handles yet: its object is
    // `id` in both documents, and the job's place is objectName() of it.
    struct Job {
        QPDFObjectHandle old;
        QPDFObjectHandle now;
        Role role;
        std::string where;
        QPDFObjGen id;
    };

    // Where an object stands in the two documents' cross-reference data.
    enum class Listing {
        Absent,  // in neither: null in both
        Same,    // at the same offset in both: the same bytes
        Changed, // anything else: it may differ
    };

    // What the walk knows of an object of the earlier revision.
    struct Known {
        Listing listing = Listing::Changed;
        bool scanTried = false;
        std::optional<detail::ScannedObject> scanned; // nothing when not taken
        std::optional<bool> alike;                      // readsAlike() of scanned
    };

    Known& known(QPDFObjGen id)
    {
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.getObj())) << 32) |
                                  static_cast<std::uint32_t>(id.getGen());
        const auto [entry, fresh] = known_.try_emplace(key);
        if (fresh) entry->second.listing = listingOf(id);
        return entry->second;
    }

    Listing listing(QPDFObjGen id) { return known(id).listing; }

    Listing listingOf(QPDFObjGen id) const
    {
        const auto a = oldXRef_.find(id);
        const auto b = nowXRef_.find(id);
        if (a == oldXRef_.end() && b == nowXRef_.end()) return Listing::Absent;
        if (a != oldXRef_.end() && b != nowXRef_.end() && a->second.getType() == 1 && b->second.getType() == 1 &&
            a->second.getOffset() == b->second.getOffset()) {
            return Listing::Same;
        }
        return Listing::Changed;
    }

    // Object `id` of the earlier revision read from its bytes; nullptr when
    // it is not the same in both documents or the scan does not take it.
    const detail::ScannedObject* scan(QPDFObjGen id)
    {
        Known& entry = known(id);
        if (!quick_ || entry.listing != Listing::Same) return nullptr;
        if (entry.scanTried) return entry.scanned ? &*entry.scanned : nullptr;
        entry.scanTried = true;
        detail::ScannedObject& object = entry.scanned.emplace(&arena_);
        const auto offset = static_cast<std::uint64_t>(oldXRef_.at(id).getOffset());
        bool taken = false;
        try {
            for (std::size_t window = 1024; window <= kMaxScanBytes; window *= 8) {
                const std::string_view text = bytes_.read(offset, window);
                const detail::ScanResult result = detail::scanObject(text, id, object);
                if (result == detail::ScanResult::Done) taken = true;
                if (result != detail::ScanResult::Short || text.size() < window) break;
            }
        } catch (const PdfError&) {
            // qpdf meets what cannot be read, and says so as it always did.
            taken = false;
        }
        if (!taken) {
            entry.scanned.reset();
            return nullptr;
        }
        ++scanned_;
        return &object;
    }

    // Whether the scanned value of `id` is null; nothing when that is not
    // known the same for both documents.
    std::optional<bool> isNullInBoth(QPDFObjGen id)
    {
        if (listing(id) == Listing::Absent) return true;
        const detail::ScannedObject* object = scan(id);
        if (object == nullptr) return std::nullopt;
        return object->value.kind == detail::ScannedValue::Kind::Null;
    }

    // Whether `value` (a part of an unchanged object) reads the same in
    // both documents and the way qpdf reads it: every reference it names
    // from a dictionary is known to be null or not in both (qpdf lists no
    // entry whose value is null), and the entries the walk reads for their
    // value (/FT, /Type, /Kids) hold no reference.
    bool readsAlike(const detail::ScannedValue& value, int depth)
    {
        if (depth > kMaxTreeDepth) return false;
        for (const auto& [key, item] : value.entries) {
            if (item.kind == detail::ScannedValue::Kind::Reference) {
                if (key == "/FT" || key == "/Type" || key == "/Kids" || !isNullInBoth(item.reference)) return false;
            } else if (!readsAlike(item, depth + 1)) {
                return false;
            }
        }
        for (const detail::ScannedValue& item : value.items) {
            if (!readsAlike(item, depth + 1)) return false;
        }
        return true;
    }

    // Object `id` as the walk and the comparison take it from its bytes;
    // nullptr when qpdf is to read it.
    const detail::ScannedObject* unchanged(QPDFObjGen id)
    {
        const detail::ScannedObject* object = scan(id);
        if (object == nullptr) return nullptr;
        Known& entry = known(id);
        if (!entry.alike) entry.alike = readsAlike(object->value, 0);
        return *entry.alike ? object : nullptr;
    }

    // Notes that qpdf reads `object` of the earlier revision (0) or of
    // the whole file (1).
    void readByQpdf(int document, QPDFObjectHandle object)
    {
        if (object.isIndirect()) parsed_.insert({document, object.getObjGen()});
    }

    static std::optional<QPDFObjGen> indirectId(const Value& value)
    {
        if (value.scanned != nullptr) {
            if (value.scanned->kind == detail::ScannedValue::Kind::Reference) return value.scanned->reference;
            return std::nullopt;
        }
        if (value.handle.isIndirect()) return value.handle.getObjGen();
        return std::nullopt;
    }

    // What `value` holds: for a reference, the object's own content.
    Value contentOf(const Value& value)
    {
        const std::optional<QPDFObjGen> id = indirectId(value);
        if (!id) return value;
        if (quick_ && listing(*id) == Listing::Absent) return Value(&nullValue());
        if (const detail::ScannedObject* object = unchanged(*id)) return Value(&object->value, object->stream);
        QPDFObjectHandle handle = value.handle;
        if (value.scanned != nullptr) handle = old_.getObject(*id);
        readByQpdf(0, handle);
        return Value(handle);
    }

    static bool isDictionary(const Value& value)
    {
        if (value.scanned != nullptr) return !value.stream && value.scanned->kind == detail::ScannedValue::Kind::Dictionary;
        return value.handle.isDictionary();
    }

    static bool isArray(const Value& value)
    {
        if (value.scanned != nullptr) return value.scanned->kind == detail::ScannedValue::Kind::Array;
        return value.handle.isArray();
    }

    // The dictionary of a dictionary or a stream; nothing for other values.
    static std::optional<Value> dictionaryOf(const Value& value)
    {
        if (value.scanned != nullptr) {
            if (value.scanned->kind != detail::ScannedValue::Kind::Dictionary) return std::nullopt;
            return Value(value.scanned);
        }
        QPDFObjectHandle object = value.handle;
        if (object.isStream()) object = object.getDict();
        if (!object.isDictionary()) return std::nullopt;
        return Value(object);
    }

    // The value of `key` in a dictionary (qpdf's getKey: null when absent).
    static Value entry(const Value& dictionary, const std::string& key)
    {
        if (dictionary.scanned != nullptr) {
            if (dictionary.stream || dictionary.scanned->kind != detail::ScannedValue::Kind::Dictionary) {
                return Value(&nullValue());
            }
            const detail::ScannedValue* found = dictionary.scanned->find(key);
            return Value(found != nullptr ? found : &nullValue());
        }
        return Value(dictionary.handle.getKey(key));
    }

    static bool isNameAndEquals(const Value& value, const std::string& name)
    {
        if (value.scanned != nullptr) {
            return value.scanned->kind == detail::ScannedValue::Kind::Name && std::string_view(value.scanned->name) == name;
        }
        return value.handle.isNameAndEquals(name);
    }

    // The entries of a dictionary whose values are not null, in the order
    // of their keys (qpdf's ditems()).
    std::vector<std::pair<std::string, Value>> entries(const Value& dictionary)
    {
        std::vector<std::pair<std::string, Value>> result;
        if (dictionary.scanned != nullptr) {
            for (const auto& [key, item] : dictionary.scanned->entries) {
                if (!isNullValue(item)) result.emplace_back(std::string(std::string_view(key)), Value(&item));
            }
            return result;
        }
        for (auto [key, item] : dictionary.handle.ditems()) result.emplace_back(key, Value(item));
        return result;
    }

    // A scanned value that qpdf reads as null: null itself, or a reference
    // to an object that is null in both documents (readsAlike).
    bool isNullValue(const detail::ScannedValue& value)
    {
        if (value.kind == detail::ScannedValue::Kind::Null) return true;
        return value.kind == detail::ScannedValue::Kind::Reference && isNullInBoth(value.reference).value_or(false);
    }

    std::vector<Value> items(const Value& array)
    {
        std::vector<Value> result;
        if (array.scanned != nullptr) {
            for (const detail::ScannedValue& item : array.scanned->items) result.push_back(Value(&item));
            return result;
        }
        for (QPDFObjectHandle item : array.handle.aitems()) result.push_back(Value(item));
        return result;
    }

    // The pages of the earlier revision: the leaves of its page tree.
    void findPages(const Value& value, int depth)
    {
        if (depth > kMaxTreeDepth) return;
        const Value node = contentOf(value);
        if (!isDictionary(node)) return;
        const std::optional<QPDFObjGen> id = indirectId(value);
        if (id && !pageTree_.insert(*id).second) return;
        const Value kids = contentOf(entry(node, "/Kids"));
        if (isNameAndEquals(contentOf(entry(node, "/Type")), "/Page") || !isArray(kids)) {
            if (id) pages_.insert(*id);
            return;
        }
        for (const Value& kid : items(kids)) findPages(kid, depth + 1);
    }

    // Gives every object the earlier revision reaches from its catalog its
    // role: the meet of the roles of all paths to it. Breadth first through
    // a queue, so that long chains do not deepen the stack; an object is
    // taken up again only when its role falls, which happens a bounded
    // number of times.
    //
    // A signature dictionary (the /V of a signature field, a value of the
    // catalog's /Perms) is Fixed, but what it refers to (/Reference and its
    // /Data, which names the catalog) is signed data, not a part of the
    // document that anyone shows: the walk follows no reference out of it,
    // and what only a signature dictionary reaches keeps no role from it.
    // Reached in any other way too, it is walked as anything else.
    void assignRoles(const Value& root)
    {
        struct Reach {
            Value object;
            Role role;
            int depth; // name tree levels above the object
            bool signatureValue = false;
        };
        std::set<QPDFObjGen> unwalked; // reached only as signature dictionaries so far
        std::deque<Reach> queue{{root, Role::Catalog, 0}};
        while (!queue.empty()) {
            auto [object, role, depth, signatureValue] = queue.front();
            queue.pop_front();
            if (depth > kMaxTreeDepth) role = Role::Fixed;
            const std::optional<QPDFObjGen> indirect = indirectId(object);
            if (indirect) {
                const QPDFObjGen id = *indirect;
                if (pages_.count(id) != 0) role = Role::Page;
                const auto [known, fresh] = roles_.try_emplace(id, role);
                if (fresh) {
                    if (signatureValue) {
                        unwalked.insert(id);
                        continue;
                    }
                } else {
                    const Role merged = meet(known->second, role);
                    if (merged == known->second && (signatureValue || unwalked.erase(id) == 0)) continue;
                    unwalked.erase(id);
                    known->second = merged;
                    role = merged;
                }
            } else if (signatureValue) {
                continue;
            }
            if (role == Role::Free) continue;
            const Value content = contentOf(object);
            if (const std::optional<Value> dictionary = dictionaryOf(content)) {
                const bool signatureField = isNameAndEquals(contentOf(entry(*dictionary, "/FT")), "/Sig");
                for (auto& [key, value] : entries(*dictionary)) {
                    const bool signature = role == Role::Permissions || (signatureField && key == "/V");
                    queue.push_back({value, signature ? Role::Fixed : entryRole(role, key), depth, signature});
                }
            } else if (isArray(content)) {
                const int below = role == Role::NameKids ? depth + 1 : depth;
                for (const Value& item : items(content)) queue.push_back({item, elementRole(role), below});
            }
        }
    }

    // A job whose object is unchanged: what comparing it with itself would
    // queue is queued without qpdf reading it. False when qpdf is to
    // compare it (it may have changed, or its comparison reads more than
    // the object: a name tree's).
    bool passThrough(QPDFObjGen id, Role role)
    {
        const detail::ScannedObject* object = unchanged(id);
        if (object == nullptr) return false;
        std::vector<QPDFObjGen> referred;
        if (!planContent(object->value, object->stream, role, referred, 0)) return false;
        // As compare() queues them: an object is its own in both
        // documents, whatever its role.
        for (const QPDFObjGen& next : referred) {
            if (!queued_.insert({next, next}).second) continue;
            jobs_.push_back({{}, {}, roleOf(next), {}, next});
        }
        return true;
    }

    // The references, in order, that compareContent() would follow when
    // comparing `value` (of role `role`) with the same bytes; false when it
    // would read more than the value to judge it.
    bool planContent(const detail::ScannedValue& value, bool stream, Role role, std::vector<QPDFObjGen>& referred,
                     int depth)
    {
        using Kind = detail::ScannedValue::Kind;
        if (depth > kMaxTreeDepth) return false;
        const bool dictionary = !stream && value.kind == Kind::Dictionary;
        switch (role) {
        case Role::Catalog:
        case Role::AcroForm:
        case Role::Page:
        case Role::Resources:
        case Role::ResourceGroup:
        case Role::SharedResources:
        case Role::SharedResourceGroup:
        case Role::NameDict:
            if (!dictionary) break;
            for (const auto& [key, item] : value.entries) {
                if (isNullValue(item) || (role == Role::AcroForm && key == "/SigFlags")) continue;
                if (!planCompare(item, entryRole(role, key), referred, depth)) return false;
            }
            return true;
        case Role::NameTree:
            if (dictionary) return false;
            break;
        case Role::Fields:
        case Role::Annots:
        case Role::NameKids:
            if (value.kind != Kind::Array) break;
            for (const detail::ScannedValue& item : value.items) {
                if (!planCompare(item, elementRole(role), referred, depth)) return false;
            }
            return true;
        case Role::Free: return true;
        case Role::NamePairs:
        case Role::Fixed:
        case Role::PageResources:
        case Role::PageResourceGroup:
        case Role::Permissions: break;
        }
        // compareFixed(), and compareNamePairs(), which for the same pairs
        // follows them in order as Fixed.
        for (const auto& [key, item] : value.entries) {
            if (!isNullValue(item) && !planCompare(item, Role::Fixed, referred, depth)) return false;
        }
        for (const detail::ScannedValue& item : value.items) {
            if (!planCompare(item, Role::Fixed, referred, depth)) return false;
        }
        return true;
    }

    bool planCompare(const detail::ScannedValue& value, Role role, std::vector<QPDFObjGen>& referred, int depth)
    {
        if (value.kind == detail::ScannedValue::Kind::Reference) {
            referred.push_back(value.reference);
            return true;
        }
        return planContent(value, false, role, referred, depth + 1);
    }

    Role roleOf(QPDFObjectHandle old) const { return roleOf(old.getObjGen()); }

    Role roleOf(QPDFObjGen id) const
    {
        const auto found = roles_.find(id);
        return found != roles_.end() ? found->second : Role::Fixed;
    }

    // Compares a value of the earlier revision with the one in its place
    // now. An indirect object is judged by its own role, a direct value by
    // the role its place gives it. References are followed through the job
    // queue (each pair once), so that long chains of objects do not deepen
    // the stack.
    void compare(QPDFObjectHandle old, QPDFObjectHandle now, Role role, const std::string& where)
    {
        if (old.isIndirect()) {
            role = roleOf(old);
            if (!redefinable(role) && !(now.isIndirect() && now.getObjGen() == old.getObjGen())) {
                throw Forbidden{where + ": " + objectName(old) + " was replaced by " + objectName(now)};
            }
            if (now.isIndirect() && !queued_.insert({old.getObjGen(), now.getObjGen()}).second) return;
            jobs_.push_back({old, now, role, objectName(old), old.getObjGen()});
            return;
        }
        if (now.isIndirect() && !redefinable(role)) {
            throw Forbidden{where + ": a direct value was replaced by " + objectName(now)};
        }
        compareContent(old, now, role, where);
    }

    void compareContent(QPDFObjectHandle old, QPDFObjectHandle now, Role role, const std::string& where)
    {
        switch (role) {
        case Role::Catalog:
        case Role::AcroForm:
        case Role::Page:
        case Role::Resources:
        case Role::ResourceGroup:
        case Role::SharedResources:
        case Role::SharedResourceGroup:
        case Role::NameDict:
            if (old.isDictionary()) return compareDictionary(old, now, role, where);
            break;
        case Role::NameTree:
            if (old.isDictionary()) return compareNameTree(old, now, where);
            break;
        case Role::Fields:
        case Role::Annots:
        case Role::NameKids:
            if (old.isArray()) return compareGrowingArray(old, now, role, where);
            break;
        case Role::NamePairs:
            if (old.isArray() && old.getArrayNItems() % 2 == 0) return compareNamePairs(old, now, where);
            break;
        case Role::Free: return;
        case Role::Fixed:
        case Role::PageResources:
        case Role::PageResourceGroup:
        case Role::Permissions: break;
        }
        compareFixed(old, now, where);
    }

    void compareFixed(QPDFObjectHandle old, QPDFObjectHandle now, const std::string& where)
    {
        const qpdf_object_type_e type = old.getTypeCode();
        if (now.getTypeCode() != type && !(old.isNumber() && now.isNumber())) {
            throw Forbidden{where + ": the type changed"};
        }
        switch (type) {
        case ::ot_array: {
            const int size = old.getArrayNItems();
            if (now.getArrayNItems() != size) throw Forbidden{where + ": the array's length changed"};
            for (int i = 0; i < size; ++i) {
                compare(old.getArrayItem(i), now.getArrayItem(i), Role::Fixed,
                        where + "[" + std::to_string(i) + "]");
            }
            return;
        }
        case ::ot_dictionary: return compareEntries(old, now, where);
        case ::ot_stream:
            compareEntries(old.getDict(), now.getDict(), where);
            if (!sameBytes(old, now) && !sameData(old, now)) {
                throw Forbidden{where + ": the stream's data changed"};
            }
            return;
        default:
            if (!sameScalar(old, now)) throw Forbidden{where + ": the value changed"};
            return;
        }
    }

    // A dictionary of fixed content: the same keys with the same values.
    void compareEntries(QPDFObjectHandle old, QPDFObjectHandle now, const std::string& where)
    {
        if (old.getKeys() != now.getKeys()) throw Forbidden{where + ": entries were added or removed"};
        for (const std::string& key : old.getKeys()) {
            compare(old.getKey(key), now.getKey(key), Role::Fixed, where + key);
        }
    }

    // A dictionary that keeps its entries (each judged by its own role) and
    // may gain the entries its role allows.
    void compareDictionary(QPDFObjectHandle old, QPDFObjectHandle now, Role role, const std::string& where)
    {
        if (!now.isDictionary()) throw Forbidden{where + ": no longer a dictionary"};
        for (const std::string& key : old.getKeys()) {
            if (!now.hasKey(key)) throw Forbidden{where + ": the entry " + key + " was removed"};
            // The form's signature flags follow the signatures it holds.
            if (role == Role::AcroForm && key == "/SigFlags") continue;
            compare(old.getKey(key), now.getKey(key), entryRole(role, key), where + key);
        }
        for (const std::string& key : now.getKeys()) {
            if (!old.hasKey(key)) checkAddedEntry(role, key, now.getKey(key), where);
        }
    }

    // An entry `key` that a dictionary of role `role` did not have before.
    void checkAddedEntry(Role role, const std::string& key, QPDFObjectHandle value, const std::string& where)
    {
        const std::string at = where + key;
        switch (role) {
        case Role::Catalog:
            if (key == "/AcroForm") return checkAddedDictionary(value, Role::AcroForm, at);
            if (key == "/Names" && !signingOnly_) return checkAddedDictionary(value, Role::NameDict, at);
            if (key == "/DSS") return;
            break;
        case Role::AcroForm:
            if (key == "/Fields") return checkAddedElements(value, Role::Fields, at);
            if (key == "/SigFlags" || key == "/DA" || key == "/DR") return;
            break;
        case Role::Page:
            if (key == "/Annots") return checkAddedElements(value, Role::Annots, at);
            break;
        case Role::Resources:
        case Role::ResourceGroup: return;
        case Role::SharedResources:
        case Role::SharedResourceGroup: return checkUnnamed(key, value, at);
        case Role::NameDict:
            if (key == "/EmbeddedFiles" && !signingOnly_) return;
            break;
        default: break;
        }
        throw Forbidden{where + ": gained " + key};
    }

    // An entry that resources shared by the form and pages gained: neither
    // its name nor, for a dictionary of resources, the names in it may be
    // one that the pages' content uses already, which showed nothing (or
    // something else) for it when the earlier revision was signed.
    void checkUnnamed(const std::string& key, QPDFObjectHandle value, const std::string& where)
    {
        const std::set<std::string>* names = contentNames();
        if (names == nullptr) throw Forbidden{where + ": gained " + key + ", and the pages' content cannot be read"};
        const std::set<std::string>& named = *names;
        if (named.count(key) != 0) throw Forbidden{where + ": gained " + key + ", which a page's content names"};
        if (!value.isDictionary()) return;
        for (const std::string& name : value.getKeys()) {
            if (named.count(name) != 0) {
                throw Forbidden{where + ": gained " + name + " in " + key + ", which a page's content names"};
            }
        }
    }

    // Every name that the content of the earlier revision's pages uses:
    // their content streams and the form XObjects of their resources that
    // take the page's resources for want of their own. Read once, when
    // shared resources have gained entries; null when some content cannot
    // be decoded.
    const std::set<std::string>* contentNames()
    {
        if (!contentNames_) {
            contentNames_.emplace();
            try {
                readContentNames(*contentNames_);
            } catch (const std::exception&) {
                contentUnreadable_ = true;
            }
        }
        return contentUnreadable_ ? nullptr : &*contentNames_;
    }

    void readContentNames(std::set<std::string>& names)
    {
        for (const QPDFObjGen& id : pages_) {
            QPDFObjectHandle page = old_.getObject(id);
            QPDFObjectHandle contents = page.getKey("/Contents");
            if (contents.isStream()) collectContentNames(contents, names);
            if (contents.isArray()) {
                for (QPDFObjectHandle part : contents.aitems()) {
                    if (part.isStream()) collectContentNames(part, names);
                }
            }
            QPDFObjectHandle forms = page.getKey("/Resources").getKey("/XObject");
            if (!forms.isDictionary()) continue;
            for (const auto& entry : forms.ditems()) {
                QPDFObjectHandle form = entry.second;
                if (form.isStream() && form.getDict().getKey("/Subtype").isNameAndEquals("/Form") &&
                    !form.getDict().hasKey("/Resources")) {
                    collectContentNames(form, names);
                }
            }
        }
    }

    // The name tokens of a content stream, inline images skipped. Throws
    // for a token that cannot be read, as what follows it might be missed.
    static void collectContentNames(QPDFObjectHandle stream, std::set<std::string>& names)
    {
        const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
        const auto input = std::make_shared<BufferInputSource>("content", data.get());
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        for (;;) {
            const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
            const QPDFTokenizer::token_type_e type = token.getType();
            if (type == QPDFTokenizer::tt_eof) break;
            if (type == QPDFTokenizer::tt_bad) throw std::runtime_error("a token of the content cannot be read");
            if (type == QPDFTokenizer::tt_name) names.insert(token.getValue());
            if (type == QPDFTokenizer::tt_word && token.getValue() == "ID") tokenizer.expectInlineImage(input);
        }
    }

    // A dictionary of role `role` that the earlier revision did not have:
    // each of its entries is one it may gain.
    void checkAddedDictionary(QPDFObjectHandle value, Role role, const std::string& where)
    {
        if (!value.isDictionary()) throw Forbidden{where + ": not a dictionary"};
        for (const std::string& key : value.getKeys()) checkAddedEntry(role, key, value.getKey(key), where);
    }

    void checkAddedElements(QPDFObjectHandle array, Role role, const std::string& where)
    {
        if (!array.isArray()) throw Forbidden{where + ": not an array"};
        for (int i = 0; i < array.getArrayNItems(); ++i) {
            checkAddedElement(role, array.getArrayItem(i), where + "[" + std::to_string(i) + "]");
        }
    }

    // An element that an array of role `role` gained.
    void checkAddedElement(Role role, QPDFObjectHandle item, const std::string& where)
    {
        if (role == Role::Fields) return checkNewSignatureField(item, where);
        if (role == Role::Annots) return checkNewWidget(item, where);
    }

    // Whether `object` is one the earlier revision did not have.
    bool isNew(QPDFObjectHandle object) const
    {
        return object.isIndirect() && oldXRef_.count(object.getObjGen()) == 0;
    }

    static void checkNoActions(QPDFObjectHandle object, const std::string& where)
    {
        if (object.hasKey("/A") || object.hasKey("/AA")) throw Forbidden{where + ": actions were added"};
    }

    // A field that a later revision added: a field of its own (a new
    // object) without actions, either a signature field or a read-only text
    // field or push button such as the station's own form fields. Those
    // cannot be filled in later and run nothing, so they only show what
    // their appearance draws; anything else that could change what the
    // earlier signer saw counts as a change.
    void checkNewSignatureField(QPDFObjectHandle field, const std::string& where)
    {
        if (!isNew(field) || !field.isDictionary()) {
            throw Forbidden{where + ": " + objectName(field) + " is no new field"};
        }
        checkNoActions(field, where);
        std::optional<std::string> type;
        std::optional<long long> flags;
        QPDFObjectHandle node = field;
        for (int depth = 0; depth <= kMaxTreeDepth && node.isDictionary() && !(type && flags); ++depth) {
            QPDFObjectHandle ft = node.getKey("/FT");
            if (!type && ft.isName()) type = ft.getName();
            QPDFObjectHandle ff = node.getKey("/Ff");
            if (!flags && ff.isInteger()) flags = ff.getIntValue();
            node = node.getKey("/Parent");
        }
        if (type == "/Sig") return;
        if (signingOnly_) {
            throw Forbidden{where + ": " + objectName(field) +
                            " is no signature field, and the certification allows no other new fields"};
        }
        constexpr long long kReadOnly = 1;
        constexpr long long kPushButton = 1 << 16;
        const long long ff = flags.value_or(0);
        const bool readOnly = (ff & kReadOnly) != 0;
        if (readOnly && (type == "/Tx" || (type == "/Btn" && (ff & kPushButton) != 0))) return;
        throw Forbidden{where + ": " + objectName(field) + " is neither a signature field nor a read-only field"};
    }

    // An annotation that a later revision added to a page: a new widget of
    // a new signature field.
    void checkNewWidget(QPDFObjectHandle annotation, const std::string& where)
    {
        if (!isNew(annotation) || !annotation.isDictionary()) {
            throw Forbidden{where + ": " + objectName(annotation) + " is no new annotation"};
        }
        QPDFObjectHandle subtype = annotation.getKey("/Subtype");
        if (!subtype.isNameAndEquals("/Widget")) {
            throw Forbidden{where + ": an annotation of type " + (subtype.isName() ? subtype.getName() : "?") +
                            " was added"};
        }
        checkNoActions(annotation, where);
        // A widget that is not merged with its field names it as /Parent.
        const bool merged = annotation.hasKey("/T") || annotation.hasKey("/FT") || !annotation.hasKey("/Parent");
        checkNewSignatureField(merged ? annotation : annotation.getKey("/Parent"), where);
    }

    // The same value without following references: for finding an earlier
    // entry in an array that may have grown. Direct arrays and dictionaries
    // deeper than kMaxTreeDepth count as different.
    static bool sameValue(QPDFObjectHandle a, QPDFObjectHandle b, int depth = 0)
    {
        if (a.isIndirect() || b.isIndirect()) {
            return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
        }
        if (a.isArray() || a.isDictionary() || b.isArray() || b.isDictionary()) {
            if (depth > kMaxTreeDepth || a.getTypeCode() != b.getTypeCode()) return false;
            if (a.isArray()) {
                const int size = a.getArrayNItems();
                if (b.getArrayNItems() != size) return false;
                for (int i = 0; i < size; ++i) {
                    if (!sameValue(a.getArrayItem(i), b.getArrayItem(i), depth + 1)) return false;
                }
                return true;
            }
            if (a.getKeys() != b.getKeys()) return false;
            for (const std::string& key : a.getKeys()) {
                if (!sameValue(a.getKey(key), b.getKey(key), depth + 1)) return false;
            }
            return true;
        }
        return sameScalar(a, b);
    }

    // An array that may have gained elements anywhere: every earlier element
    // is still there, in the same order, and each element in between is one
    // the array's role lets it gain.
    void compareGrowingArray(QPDFObjectHandle old, QPDFObjectHandle now, Role role, const std::string& where)
    {
        if (!now.isArray()) throw Forbidden{where + ": no longer an array"};
        const int newSize = now.getArrayNItems();
        int j = 0;
        for (int i = 0; i < old.getArrayNItems(); ++i) {
            QPDFObjectHandle item = old.getArrayItem(i);
            const int from = j;
            while (j < newSize && !sameValue(item, now.getArrayItem(j))) ++j;
            if (j == newSize) throw Forbidden{where + ": element " + std::to_string(i) + " was removed or changed"};
            for (int k = from; k < j; ++k) {
                checkAddedElement(role, now.getArrayItem(k), where + "[" + std::to_string(k) + "]");
            }
            compare(item, now.getArrayItem(j), elementRole(role), where + "[" + std::to_string(i) + "]");
            ++j;
        }
        for (int k = j; k < newSize; ++k) {
            checkAddedElement(role, now.getArrayItem(k), where + "[" + std::to_string(k) + "]");
        }
    }

    // The names of a name tree and their values, the first of equal names
    // counting. False when the tree is deeper than kMaxTreeDepth.
    static bool collectNames(QPDFObjectHandle node, int depth, std::set<QPDFObjGen>& seen,
                             std::map<std::string, QPDFObjectHandle>& names)
    {
        if (!node.isDictionary()) return true;
        if (depth > kMaxTreeDepth) return false;
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return true;
        QPDFObjectHandle pairs = node.getKey("/Names");
        if (pairs.isArray()) {
            for (int i = 0; i + 1 < pairs.getArrayNItems(); i += 2) {
                QPDFObjectHandle key = pairs.getArrayItem(i);
                if (key.isString()) names.emplace(key.getStringValue(), pairs.getArrayItem(i + 1));
            }
        }
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) return true;
        for (QPDFObjectHandle kid : kids.aitems()) {
            if (!collectNames(kid, depth + 1, seen, names)) return false;
        }
        return true;
    }

    // A name tree keeps every name with its value; how its nodes hold them
    // may change (an insertion splits full nodes). A tree too deep to read
    // whole must stay as it is.
    void compareNameTree(QPDFObjectHandle old, QPDFObjectHandle now, const std::string& where)
    {
        std::map<std::string, QPDFObjectHandle> before;
        std::set<QPDFObjGen> seenBefore;
        if (!collectNames(old, 0, seenBefore, before)) return compareFixed(old, now, where);
        std::map<std::string, QPDFObjectHandle> after;
        std::set<QPDFObjGen> seenAfter;
        if (!now.isDictionary() || !collectNames(now, 0, seenAfter, after)) {
            throw Forbidden{where + ": the name tree can no longer be read whole"};
        }
        for (const auto& [name, value] : before) {
            const std::string shown = QPDFObjectHandle::newString(name).unparse();
            const auto found = after.find(name);
            if (found == after.end()) throw Forbidden{where + ": the name " + shown + " was removed"};
            compare(value, found->second, Role::Fixed, where + "[" + shown + "]");
        }
        if (signingOnly_) {
            for (const auto& [name, value] : after) {
                if (before.count(name) == 0) {
                    throw Forbidden{where + ": the name " + QPDFObjectHandle::newString(name).unparse() +
                                    " was added, and the certification allows no attachments"};
                }
            }
        }
    }

    // The /Names of a name tree node: pairs of a key and a value; every
    // earlier pair is still there, in the same order.
    void compareNamePairs(QPDFObjectHandle old, QPDFObjectHandle now, const std::string& where)
    {
        if (!now.isArray()) throw Forbidden{where + ": no longer an array"};
        const int newPairs = now.getArrayNItems() / 2;
        int j = 0;
        for (int i = 0; i < old.getArrayNItems() / 2; ++i) {
            QPDFObjectHandle key = old.getArrayItem(2 * i);
            QPDFObjectHandle value = old.getArrayItem(2 * i + 1);
            while (j < newPairs &&
                   !(sameValue(key, now.getArrayItem(2 * j)) && sameValue(value, now.getArrayItem(2 * j + 1)))) {
                ++j;
            }
            if (j == newPairs) {
                throw Forbidden{where + ": the entry " + key.unparse() + " was removed or changed"};
            }
            compare(key, now.getArrayItem(2 * j), Role::Fixed, where + "[" + key.unparse() + "]");
            compare(value, now.getArrayItem(2 * j + 1), Role::Fixed, where + "[" + key.unparse() + "]");
            ++j;
        }
    }

    // Whether both are the same bytes of the file: the same object at the
    // same offset (the revision is a prefix of the whole file).
    bool sameBytes(QPDFObjectHandle old, QPDFObjectHandle now) const
    {
        if (!old.isIndirect() || !now.isIndirect() || old.getObjGen() != now.getObjGen()) return false;
        const auto a = oldXRef_.find(old.getObjGen());
        const auto b = nowXRef_.find(now.getObjGen());
        return a != oldXRef_.end() && b != nowXRef_.end() && a->second.getType() == 1 && b->second.getType() == 1 &&
               a->second.getOffset() == b->second.getOffset();
    }

    static bool sameData(QPDFObjectHandle old, QPDFObjectHandle now)
    {
        const std::shared_ptr<Buffer> a = old.getRawStreamData();
        const std::shared_ptr<Buffer> b = now.getRawStreamData();
        return a->getSize() == b->getSize() &&
               (a->getSize() == 0 || std::memcmp(a->getBuffer(), b->getBuffer(), a->getSize()) == 0);
    }

    QPDF& old_;
    QPDF& now_;
    const std::map<QPDFObjGen, QPDFXRefEntry> oldXRef_;
    const std::map<QPDFObjGen, QPDFXRefEntry> nowXRef_;
    std::set<QPDFObjGen> pageTree_;
    std::set<QPDFObjGen> pages_;
    std::map<QPDFObjGen, Role> roles_;
    std::optional<std::set<std::string>> contentNames_;
    bool contentUnreadable_ = false;
    std::set<std::pair<QPDFObjGen, QPDFObjGen>> queued_;
    std::deque<Job> jobs_;
    const bool signingOnly_;
    FileWindow bytes_;
    bool quick_;
    // Holds what the scans read until the comparison ends; before known_,
    // which points into it.
    std::pmr::monotonic_buffer_resource arena_;
    std::unordered_map<std::uint64_t, Known> known_;
    std::set<std::pair<int, QPDFObjGen>> parsed_;
    std::size_t scanned_ = 0;
};

} // namespace

std::optional<std::string> findForbiddenChange(PdfDocument& revision, PdfDocument& current,
                                               std::optional<int> certification)
{
    return detail::findForbiddenChange(revision, current, certification, detail::Reading::Quick, nullptr);
}

namespace detail {

std::optional<std::string> findForbiddenChange(PdfDocument& revision, PdfDocument& current,
                                               std::optional<int> certification, Reading reading,
                                               ComparisonCounts* counts)
{
    if (certification == 1 && current.lastRevisionEnd() > revision.size()) {
        return "a later revision follows a certification that allows no changes";
    }
    std::optional<std::string> change;
    try {
        Comparison comparison(revision, current, certification.has_value(), reading);
        change = comparison.run();
        if (counts != nullptr) *counts = comparison.counts();
    } catch (const QPDFExc& e) {
        throw PdfError(PdfErrorKind::Damaged, e.what());
    } catch (const std::logic_error& e) {
        // qpdf's answer to a stream whose data cannot be read.
        throw PdfError(PdfErrorKind::Damaged, e.what());
    }
    revision.checkIntact();
    current.checkIntact();
    return change;
}

} // namespace detail

} // namespace peltoapi::pdf
