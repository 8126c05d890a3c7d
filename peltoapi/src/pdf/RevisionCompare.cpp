#include "RevisionCompare.h"

#include "PdfError.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <utility>

namespace peltoapi::pdf {

namespace {

// What an object of the earlier revision is, as far as later revisions may
// change it. Everything not named here is Fixed.
enum class Role {
    Fixed,
    Catalog,
    AcroForm,
    Fields,   // the form's /Fields
    Page,     // a page dictionary: may gain /Annots
    Annots,   // a page's /Annots
    NameDict, // the catalog's /Names
    NameTree, // a node of the embedded-files name tree
};

// Objects of these roles may be redefined at another object number (a new
// catalog named by the trailer, a page's /Annots written directly into it);
// all others must stay at their number.
bool redefinable(Role role) { return role != Role::Fixed && role != Role::Page; }

Role childRole(Role parent, const std::string& key)
{
    switch (parent) {
    case Role::Catalog:
        if (key == "/AcroForm") return Role::AcroForm;
        if (key == "/Names") return Role::NameDict;
        return Role::Fixed;
    case Role::AcroForm: return key == "/Fields" ? Role::Fields : Role::Fixed;
    case Role::Page: return key == "/Annots" ? Role::Annots : Role::Fixed;
    case Role::NameDict: return key == "/EmbeddedFiles" ? Role::NameTree : Role::Fixed;
    default: return Role::Fixed;
    }
}

std::string objectName(QPDFObjectHandle object)
{
    return object.isIndirect() ? "object " + object.getObjGen().unparse(' ') : "a direct object";
}

// Thrown on the first forbidden change; caught by Comparison::run.
struct Forbidden {
    std::string what;
};

constexpr int kMaxTreeDepth = 64;

class Comparison {
public:
    Comparison(PdfDocument& revision, PdfDocument& current)
        : old_(revision.qpdf()), now_(current.qpdf()), oldXRef_(old_.getXRefTable()), nowXRef_(now_.getXRefTable())
    {
    }

    std::optional<std::string> run()
    {
        try {
            QPDFObjectHandle oldRoot = old_.getTrailer().getKey("/Root");
            QPDFObjectHandle newRoot = now_.getTrailer().getKey("/Root");
            assignRoles(oldRoot);
            compare(oldRoot, newRoot, Role::Catalog, "the catalog");
            while (!jobs_.empty()) {
                const Job job = jobs_.front();
                jobs_.pop_front();
                compareContent(job.old, job.now, job.role, job.where);
            }
        } catch (const Forbidden& change) {
            return change.what;
        }
        return std::nullopt;
    }

private:
    struct Job {
        QPDFObjectHandle old;
        QPDFObjectHandle now;
        Role role;
        std::string where;
    };

    void mark(QPDFObjectHandle object, Role role)
    {
        if (object.isIndirect()) roles_.emplace(object.getObjGen(), role);
    }

    // The roles of the earlier revision's objects, from its catalog, so that
    // an object reached first through another path (a widget's /P naming its
    // page) is still judged by its role.
    void assignRoles(QPDFObjectHandle root)
    {
        mark(root, Role::Catalog);
        QPDFObjectHandle form = root.getKey("/AcroForm");
        if (form.isDictionary()) {
            mark(form, Role::AcroForm);
            mark(form.getKey("/Fields"), Role::Fields);
        }
        QPDFObjectHandle names = root.getKey("/Names");
        if (names.isDictionary()) {
            mark(names, Role::NameDict);
            assignNameTree(names.getKey("/EmbeddedFiles"), 0);
        }
        assignPages(root.getKey("/Pages"), 0);
    }

    void assignPages(QPDFObjectHandle node, int depth)
    {
        if (depth > kMaxTreeDepth || !node.isDictionary()) return;
        if (node.isIndirect() && !seen_.insert(node.getObjGen()).second) return;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (node.getKey("/Type").isNameAndEquals("/Page") || !kids.isArray()) {
            mark(node, Role::Page);
            mark(node.getKey("/Annots"), Role::Annots);
            return;
        }
        for (QPDFObjectHandle kid : kids.aitems()) assignPages(kid, depth + 1);
    }

    void assignNameTree(QPDFObjectHandle node, int depth)
    {
        if (depth > kMaxTreeDepth || !node.isDictionary()) return;
        if (node.isIndirect() && !seen_.insert(node.getObjGen()).second) return;
        mark(node, Role::NameTree);
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) return;
        for (QPDFObjectHandle kid : kids.aitems()) assignNameTree(kid, depth + 1);
    }

    // Compares a value of the earlier revision with the one in its place
    // now. References are followed through the job queue (each pair once),
    // so that long chains of objects do not deepen the stack.
    void compare(QPDFObjectHandle old, QPDFObjectHandle now, Role role, const std::string& where)
    {
        if (old.isIndirect()) {
            if (role == Role::Fixed) {
                const auto known = roles_.find(old.getObjGen());
                if (known != roles_.end()) role = known->second;
            }
            if (!redefinable(role) && !(now.isIndirect() && now.getObjGen() == old.getObjGen())) {
                throw Forbidden{where + ": " + objectName(old) + " was replaced by " + objectName(now)};
            }
            if (now.isIndirect() && !queued_.insert({old.getObjGen(), now.getObjGen()}).second) return;
            jobs_.push_back({old, now, role, objectName(old)});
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
        case Role::NameDict:
        case Role::NameTree:
            if (old.isDictionary()) return compareDictionary(old, now, role, where);
            break;
        case Role::Fields:
        case Role::Annots:
            if (old.isArray()) return compareGrowingArray(old, now, where);
            break;
        case Role::Fixed: break;
        }
        compareFixed(old, now, where);
    }

    void compareFixed(QPDFObjectHandle old, QPDFObjectHandle now, const std::string& where)
    {
        const qpdf_object_type_e type = old.getTypeCode();
        if (now.getTypeCode() != type) throw Forbidden{where + ": the type changed"};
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
        case ::ot_dictionary: return compareEntries(old, now, Role::Fixed, where);
        case ::ot_stream:
            compareEntries(old.getDict(), now.getDict(), Role::Fixed, where);
            if (!sameBytes(old, now) && !sameData(old, now)) {
                throw Forbidden{where + ": the stream's data changed"};
            }
            return;
        default:
            if (old.unparseBinary() != now.unparseBinary()) throw Forbidden{where + ": the value changed"};
            return;
        }
    }

    // A dictionary of a fixed role: the same keys with the same values.
    void compareEntries(QPDFObjectHandle old, QPDFObjectHandle now, Role role, const std::string& where)
    {
        if (old.getKeys() != now.getKeys()) throw Forbidden{where + ": entries were added or removed"};
        for (const std::string& key : old.getKeys()) {
            compare(old.getKey(key), now.getKey(key), childRole(role, key), where + key);
        }
    }

    // A dictionary that may gain entries and whose entries keep their
    // values (by their own roles).
    void compareDictionary(QPDFObjectHandle old, QPDFObjectHandle now, Role role, const std::string& where)
    {
        if (!now.isDictionary()) throw Forbidden{where + ": no longer a dictionary"};
        for (const std::string& key : old.getKeys()) {
            if (!now.hasKey(key)) throw Forbidden{where + ": the entry " + key + " was removed"};
            if (role == Role::NameTree && key == "/Limits") continue;
            if (role == Role::NameTree && key == "/Names") {
                compareNamePairs(old.getKey(key), now.getKey(key), where + key);
            } else if (role == Role::NameTree && key == "/Kids") {
                compareGrowingArray(old.getKey(key), now.getKey(key), where + key);
            } else {
                compare(old.getKey(key), now.getKey(key), childRole(role, key), where + key);
            }
        }
        if (role != Role::Page) return;
        for (const std::string& key : now.getKeys()) {
            if (key != "/Annots" && !old.hasKey(key)) throw Forbidden{where + ": the page gained " + key};
        }
    }

    // The same value without following references: for finding an earlier
    // entry in an array that may have grown.
    static bool sameValue(QPDFObjectHandle a, QPDFObjectHandle b)
    {
        if (a.isIndirect() || b.isIndirect()) {
            return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
        }
        return a.unparseBinary() == b.unparseBinary();
    }

    // An array that may have gained elements anywhere: every earlier element
    // is still there, in the same order.
    void compareGrowingArray(QPDFObjectHandle old, QPDFObjectHandle now, const std::string& where)
    {
        if (!old.isArray()) return compareFixed(old, now, where);
        if (!now.isArray()) throw Forbidden{where + ": no longer an array"};
        const int newSize = now.getArrayNItems();
        int j = 0;
        for (int i = 0; i < old.getArrayNItems(); ++i) {
            QPDFObjectHandle item = old.getArrayItem(i);
            while (j < newSize && !sameValue(item, now.getArrayItem(j))) ++j;
            if (j == newSize) throw Forbidden{where + ": element " + std::to_string(i) + " was removed or changed"};
            compare(item, now.getArrayItem(j), Role::Fixed, where + "[" + std::to_string(i) + "]");
            ++j;
        }
    }

    // The /Names of a name tree node: pairs of a key and a value; every
    // earlier pair is still there, in the same order.
    void compareNamePairs(QPDFObjectHandle old, QPDFObjectHandle now, const std::string& where)
    {
        if (!old.isArray() || old.getArrayNItems() % 2 != 0) return compareFixed(old, now, where);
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
    std::map<QPDFObjGen, Role> roles_;
    std::set<QPDFObjGen> seen_;
    std::set<std::pair<QPDFObjGen, QPDFObjGen>> queued_;
    std::deque<Job> jobs_;
};

} // namespace

std::optional<std::string> findForbiddenChange(PdfDocument& revision, PdfDocument& current)
{
    std::optional<std::string> change;
    try {
        change = Comparison(revision, current).run();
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

} // namespace peltoapi::pdf
