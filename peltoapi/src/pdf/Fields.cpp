/*
 * Walks the form's field tree from /Fields downwards, passing full names and inherited types from
 * parent to child, and reports the fields that have no child fields. One Walker serves all
 * top-level fields, so its set of visited objects covers the whole form.
 */
#include "Fields.h"

namespace peltoapi::pdf::detail {

namespace {

// Form trees deeper than this are broken or hostile.
constexpr int kMaxDepth = 64;

struct Walker {
    const std::function<void(const FieldVisit&)>& visit;
    std::set<std::string>* names;
    std::set<QPDFObjGen> seen;

    void walk(QPDFObjectHandle node, const std::string& parentName, const std::string& parentType,
              int depth)
    {
        if (depth > kMaxDepth || !node.isDictionary()) return;
        // Direct objects have no number to remember, so for them only the depth limit applies.
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;

        std::string name = parentName;
        QPDFObjectHandle partial = node.getKey("/T");
        if (partial.isString()) {
            const std::string text = partial.getUTF8Value();
            // Under the parent "form", a /T of "name" gives "form.name". A node without /T keeps
            // its parent's name.
            name = parentName.empty() ? text : parentName + "." + text;
        }
        std::string type = parentType;
        QPDFObjectHandle ft = node.getKey("/FT");
        if (ft.isName()) type = ft.getName();

        // Kids without /T are the field's widgets, not fields of their own.
        std::vector<QPDFObjectHandle> fieldKids;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (kids.isArray()) {
            for (QPDFObjectHandle kid : kids.aitems()) {
                if (kid.isDictionary() && kid.hasKey("/T")) fieldKids.push_back(kid);
            }
        }
        // Done before the terminal check so that names of inner fields are collected too. Empty
        // names are left out, though such a field is still visited.
        if (names != nullptr && !name.empty()) names->insert(name);
        if (fieldKids.empty()) {
            visit(FieldVisit{node, name, type});
            return;
        }
        for (QPDFObjectHandle& kid : fieldKids) walk(kid, name, type, depth + 1);
    }
};

} // namespace

void walkFields(QPDF& qpdf, const std::function<void(const FieldVisit&)>& visit,
                std::set<std::string>* names)
{
    QPDFObjectHandle form = qpdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    QPDFObjectHandle fields = form.getKey("/Fields");
    if (!fields.isArray()) return;
    Walker walker{visit, names, {}};
    for (QPDFObjectHandle field : fields.aitems()) walker.walk(field, "", "", 0);
}

} // namespace peltoapi::pdf::detail
