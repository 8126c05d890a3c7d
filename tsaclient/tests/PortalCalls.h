#pragma once
// Calls as the portal engines build them: the namespace sets of both
// service generations and an operation of kind 0 in the namespace "m", for
// the tests of the envelope and of the transport.

#include "SoapCall.h"

#include <memory>
#include <string>

namespace peltotsa::soap::test {

inline const std::string kDefaultHost = "portal.example";

// The envelope namespaces of generation 1 or 2, in the engines' order.
inline void addNamespaceSet(SoapCall& call, int generation)
{
    call.addNamespace("soap", kSoapEnvelopeNs);
    call.addNamespace("soapenc", kSoapEncodingNs);
    const std::string tns = generation == 1 ? "http://" + kDefaultHost + ":8080/axis/services/TimeStamp_v2"
                                            : "http://" + kDefaultHost + ":8095/wsdl/vosk_basic.wsdl";
    call.addNamespace("tns", tns);
    if (generation == 1) call.addNamespace("types", tns + "/encodedTypes");
    call.addNamespace("xsd", kXmlSchemaNs);
    call.addNamespace("xsi", kXmlSchemaInstanceNs);
}

inline std::string operationNamespace(int generation)
{
    return generation == 1 ? "http://vastrelws_v2" : "http://" + kDefaultHost;
}

// A call of `generation` with an empty request `operation` of kind 0; the
// request is the body's, returned for adding parameters.
inline std::unique_ptr<SoapCall> makeCall(int generation, const std::string& operation, Request** request)
{
    auto call = std::make_unique<SoapCall>();
    addNamespaceSet(*call, generation);
    call->setBody(new Body(kSoapEncodingNs));
    *request = new Request(0, new Namespace("m", operationNamespace(generation)), operation, "");
    call->getBody()->setRequest(*request);
    return call;
}

// checkZugang of the first generation with its three string parameters.
inline std::unique_ptr<SoapCall> checkZugang(const std::string& user, const std::string& password,
                                             const std::string& account)
{
    Request* request = nullptr;
    auto call = makeCall(1, "checkZugang", &request);
    request->addStringParam("user", user);
    request->addStringParam("pass", password);
    request->addStringParam("konto", account);
    return call;
}

} // namespace peltotsa::soap::test
