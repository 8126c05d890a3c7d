#pragma once
// The named loggers of the signing layer, one per class, obtained while the
// library is loaded and held for the life of the process.

#include <log4cxx/logger.h>

namespace peltoapi::loggers {

const log4cxx::LoggerPtr& CertEntry();
const log4cxx::LoggerPtr& Certificate();
const log4cxx::LoggerPtr& DetachedVerificationResult();
const log4cxx::LoggerPtr& FileHash();
const log4cxx::LoggerPtr& Pkcs7data();
const log4cxx::LoggerPtr& SignatureDescriptor();
const log4cxx::LoggerPtr& SignatureProvider();
const log4cxx::LoggerPtr& SignatureStatus();
const log4cxx::LoggerPtr& SignSession();
const log4cxx::LoggerPtr& SmartcardModule();
const log4cxx::LoggerPtr& TimestampRequest();
const log4cxx::LoggerPtr& TimestampService();
const log4cxx::LoggerPtr& Tools();
const log4cxx::LoggerPtr& Url();
const log4cxx::LoggerPtr& VerificationDescriptor();
// A second logger of the name "peltoapi.core.SignatureProvider".
const log4cxx::LoggerPtr& VerificationResult();
const log4cxx::LoggerPtr& VerificationResultBase();
const log4cxx::LoggerPtr& VerificationResultItem();
const log4cxx::LoggerPtr& XMLErrorCodeParser();
const log4cxx::LoggerPtr& XMLErrorCodeResolver();

} // namespace peltoapi::loggers
