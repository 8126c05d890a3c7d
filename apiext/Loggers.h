#pragma once
// The named loggers of the signing layer, one per class, obtained while the
// library is loaded and held for the life of the process.

#include <zvtrace/trace.h>

namespace peltoapi::loggers {

const zv::trace::LoggerPtr& CertEntry();
const zv::trace::LoggerPtr& Certificate();
const zv::trace::LoggerPtr& DetachedVerificationResult();
const zv::trace::LoggerPtr& FileHash();
const zv::trace::LoggerPtr& Pkcs7data();
const zv::trace::LoggerPtr& SignatureDescriptor();
const zv::trace::LoggerPtr& SignatureProvider();
const zv::trace::LoggerPtr& SignatureStatus();
const zv::trace::LoggerPtr& SignSession();
const zv::trace::LoggerPtr& SmartcardModule();
const zv::trace::LoggerPtr& TimestampRequest();
const zv::trace::LoggerPtr& TimestampService();
const zv::trace::LoggerPtr& Tools();
const zv::trace::LoggerPtr& Url();
const zv::trace::LoggerPtr& VerificationDescriptor();
// A second logger of the name "peltoapi.core.SignatureProvider".
const zv::trace::LoggerPtr& VerificationResult();
const zv::trace::LoggerPtr& VerificationResultBase();
const zv::trace::LoggerPtr& VerificationResultItem();
const zv::trace::LoggerPtr& XMLErrorCodeParser();
const zv::trace::LoggerPtr& XMLErrorCodeResolver();

} // namespace peltoapi::loggers
