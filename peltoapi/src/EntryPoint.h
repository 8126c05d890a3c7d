#pragma once
// What every entry file of the two libraries starts from: the C header, the
// boundary helpers, the settings and trace of a call, the sessions and the
// store-mode signing, under the short names the entry points use. Included
// by the api_*.cpp files only: it brings names into the global namespace.

#include "peltoapi.h"

#include "CallSettings.h"
#include "SigningCall.h"
#include "StoreSigning.h"
#include "entry.h"
#include "session/Sessions.h"
#include "trace/Trace.h"

using peltoapi::detail::CallForm;
using peltoapi::detail::callSettings;
using peltoapi::detail::checkMergeArguments;
using peltoapi::detail::checkRecords;
using peltoapi::detail::checkFiles;
using peltoapi::detail::digestOfCall;
using peltoapi::detail::guarded;
using peltoapi::detail::isFullPdfDate;
using peltoapi::detail::kTraceDebug;
using peltoapi::detail::kTraceError;
using peltoapi::detail::kTraceInfo;
using peltoapi::detail::Session;
using peltoapi::detail::SessionKey;
using peltoapi::detail::sessionOfCall;
using peltoapi::detail::signCmsFile;
using peltoapi::detail::SignatureTexts;
using peltoapi::detail::signatureTexts;
using peltoapi::detail::signingCall;
using peltoapi::detail::SigningCall;
using peltoapi::detail::signPdfFile;
using peltoapi::detail::signTiffFile;
using peltoapi::detail::storeSessionKey;
using peltoapi::detail::mergePdfTimestamp;
using peltoapi::detail::preparePdfValue;
using peltoapi::detail::twoStepForm;
using peltoapi::detail::unlockedStoreKey;
using peltoapi::detail::VisibleSignature;
using peltoapi::detail::trace;
using peltoapi::detail::traceResult;
using peltoapi::detail::usableForSignatures;
using peltoapi::detail::writeEmpty;
using peltoapi::detail::writeText;
namespace cms = peltoapi::cms;
