/*
 * Collects the parts of a certificate name and renders them as XML. CCertificate::decode passes
 * each key and value it cuts from a name to addValue, and CCertificate::toXML embeds the finished
 * fragment in its own element, hence the fixed indentation of four tabs.
 */
#include "peltoapiext/CertEntry.h"

#include "Loggers.h"
#include "XmlText.h"

#include <strings.h>

namespace peltoapi::core {

CCertEntry::CCertEntry(const CCertEntry* other)
{
    if (other != nullptr) *this = *other;
}

// Keys are compared whole and without regard to case, so "cn" also sets the common name. An
// unknown key is dropped, and a repeated one overwrites: after "OU=a, OU=b" only "b" is left.
void CCertEntry::addValue(const std::string& key, const std::string& value)
{
    const char* k = key.c_str();
    if (strcasecmp(k, "E") == 0) {
        email_ = value;
    } else if (strcasecmp(k, "L") == 0) {
        location_ = value;
    } else if (strcasecmp(k, "S") == 0) {
        state_ = value;
    } else if (strcasecmp(k, "CN") == 0) {
        commonName_ = value;
    } else if (strcasecmp(k, "C") == 0) {
        country_ = value;
    } else if (strcasecmp(k, "OU") == 0) {
        organizationalUnit_ = value;
    } else if (strcasecmp(k, "O") == 0) {
        organization_ = value;
    }
}

std::string xmlEscape(const std::string& text)
{
    return xmltext::escapeText(text);
}

std::string CCertEntry::toXML(const std::string& id) const
{
    ZV_TRACE_INFO(loggers::CertEntry(), "entering CCertEntry::toXML");
    std::string xml;
    // Values are escaped here, on output, so the members must hold plain text or they would be
    // escaped twice.
    xml += "\t\t\t\t<certentry id=\"" + xmlEscape(id) + "\">\n";
    xml += "\t\t\t\t\t<commonname>" + xmlEscape(commonName_) + "</commonname>\n";
    xml += "\t\t\t\t\t<email>" + xmlEscape(email_) + "</email>\n";
    xml += "\t\t\t\t\t<country>" + xmlEscape(country_) + "</country>\n";
    xml += "\t\t\t\t\t<state>" + xmlEscape(state_) + "</state>\n";
    xml += "\t\t\t\t\t<location>" + xmlEscape(location_) + "</location>\n";
    xml += "\t\t\t\t\t<organization>" + xmlEscape(organization_) + "</organization>\n";
    xml += "\t\t\t\t\t<organizationalunit>" + xmlEscape(organizationalUnit_) + "</organizationalunit>\n";
    xml += "\t\t\t\t</certentry>\n";
    return xml;
}

} // namespace peltoapi::core
