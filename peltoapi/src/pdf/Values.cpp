// The values of signatures and of form fields that need no document: the
// text of a record, the date and the room of a signature value.

#include "FormFields.h"
#include "PdfError.h"
#include "PdfSignature.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace peltoapi::pdf {

std::string recordContent(const PeltoFormFieldRecord& record)
{
    return std::string(record.content, strnlen(record.content, sizeof record.content - 1));
}

AppearanceText recordText(const PeltoFormFieldRecord& record)
{
    AppearanceText text;
    text.text = recordContent(record);
    text.x = record.x;
    text.y = record.y;
    text.width = record.width;
    text.height = record.height;
    text.textPosition = record.textPosition;
    text.textSize = record.textSize;
    text.font = record.font;
    text.fontStyle = record.fontStyle;
    text.border = record.border > 0 ? record.border : 0;
    return text;
}

std::string pdfDate(std::time_t when)
{
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) {
        throw PdfError(PdfErrorKind::InvalidArgument, "the time cannot be converted to local time");
    }
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "D:%Y%m%d%H%M%S", &local);
    const long offset = local.tm_gmtoff; // seconds east of UTC, daylight saving included
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[48];
    std::snprintf(zone, sizeof zone, "%c%02ld'%02ld'", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(stamp) + zone;
}

std::size_t reservedContentsSize(std::size_t chainBytes)
{
    // The signer info repeats the signer's issuer and serial twice (the
    // signer identifier and signing-certificate-v2) and holds the signature;
    // 4 KiB covers that for any key in use. The token is at most 16 KiB.
    return chainBytes + 4096 + 16384;
}

} // namespace peltoapi::pdf
