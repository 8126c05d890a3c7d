/*
 * Hooks a new field into the form's /Fields and its widget into the page's /Annots. Each change is
 * recorded on the object that really holds the altered array, since an incremental update has to
 * write that object anew.
 */
#include "Form.h"

#include <qpdf/QPDF.hh>

namespace peltoapi::pdf::detail {

QPDFObjectHandle addToForm(IncrementalUpdate& update, QPDFObjectHandle field)
{
    QPDFObjectHandle root = update.document().qpdf().getRoot();
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (form.isIndirect() && form.isDictionary()) {
        update.markChanged(form);
    } else {
        // The shallow copy keeps the existing entries. The catalog must then point to the new
        // object, which is why it is marked as changed.
        form = update.add(form.isDictionary() ? form.shallowCopy() : QPDFObjectHandle::newDictionary());
        root.replaceKey("/AcroForm", form);
        update.markChanged(root);
    }
    QPDFObjectHandle fields = form.getKey("/Fields");
    if (!fields.isArray()) {
        form.replaceKey("/Fields", QPDFObjectHandle::newArray());
        fields = form.getKey("/Fields");
    } else if (fields.isIndirect()) {
        update.markChanged(fields);
    }
    fields.appendItem(field);
    return form;
}

void addToPage(IncrementalUpdate& update, QPDFObjectHandle page, QPDFObjectHandle widget)
{
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) {
        page.replaceKey("/Annots", QPDFObjectHandle::newArray());
        annots = page.getKey("/Annots");
        update.markChanged(page);
    } else if (annots.isIndirect()) {
        update.markChanged(annots);
    } else {
        // A direct array is part of the page object, so the page itself has to be rewritten.
        update.markChanged(page);
    }
    annots.appendItem(widget);
}

} // namespace peltoapi::pdf::detail
