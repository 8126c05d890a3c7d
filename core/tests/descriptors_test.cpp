/*
 * Checks the plain data holders of the configuration: default values, copies, lookup of document
 * types, password handling and the splitting of an XPath into steps. The copy tests fill a source,
 * copy it through the constructor that takes a pointer or by assignment, then change, clear or
 * destroy the source and read the copy. Document types and accounts are handed over as unique
 * pointers, so a descriptor owns what is in its lists and a copy needs objects of its own. A
 * password has a clear and a sealed form: sealing empties the clear one, and setting a different
 * clear one drops the sealed one.
 */
#include "zorvalis/config/entities/CXpathDescriptor.h"
#include "zorvalis/config/entities/CoreDescriptors.h"
#include "zorvalis/config/entities/EngineDescriptors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Zorvalis::Configuration {
namespace {

// Returns the only owner of the new object, so the result can be passed straight to AddDoctype.
// The extension goes in exactly as given, which lets the lookup test add both "pdf" and "PDF".
std::unique_ptr<CDocTypeDscr> doctype(const std::string& name, const std::string& extension, int openMode)
{
    auto d = std::make_unique<CDocTypeDscr>();
    d->SetName(name);
    d->SetExtension(extension);
    d->SetOpenMode(openMode);
    return d;
}

TEST(EngineDescriptors, DefaultsAndCopiesOfNull)
{
    // Every descriptor copied from null equals a default-constructed one;
    // the checks below run on the copies.
    const CFilestoreProperties f(static_cast<const CFilestoreProperties*>(nullptr));
    EXPECT_EQ(f.GetInputdir(), "");
    EXPECT_EQ(f.GetOutputdir(), "");
    EXPECT_EQ(f.GetErrordir(), "");
    EXPECT_EQ(f.GetBackupdir(), "");
    // The extensions are held without a leading dot. The lookup of document types works the same
    // way: asking it for ".pdf" finds nothing.
    EXPECT_EQ(f.GetPKCS7DetachedExt(), "p7s");
    EXPECT_EQ(f.GetPKCS7EmbeddedExt(), "p7m");
    EXPECT_EQ(f.GetPKCS7TimestampExt(), "tsr");
    EXPECT_EQ(f.GetPriority(), 2);
    EXPECT_FALSE(f.IsReviewEnabled());
    EXPECT_FALSE(f.IsOpenDocuments());
    EXPECT_EQ(f.GetProbability(), 0);
    // With this default the file scanner takes up to 501 files from a folder in one pass, since it
    // goes one over the batch size.
    EXPECT_EQ(f.GetBatchsize(), 500);
    EXPECT_TRUE(f.GetDoctypes().empty());
    EXPECT_FALSE(f.IsBackupDocuments());
    EXPECT_FALSE(f.IsRecursiveSearch());
    EXPECT_FALSE(f.IsUseMetafile());
    EXPECT_EQ(f.GetMetaFileExt(), "task");
    EXPECT_EQ(f.GetMetaFileFormat(), 1);
    EXPECT_EQ(f.GetMetaFileOutdir(), "");
    EXPECT_FALSE(f.IsUseMailer());

    // The cast gives the null a type, so the constructor taking a pointer to this very class is
    // chosen and no other pointer parameter can compete for it.
    const CKofaxEngineDescriptor k(static_cast<const CKofaxEngineDescriptor*>(nullptr));
    const CKofaxXmlEngineDescriptor x(static_cast<const CKofaxXmlEngineDescriptor*>(nullptr));
    // The parameter is generic, so the same getters are looked up on whichever descriptor is
    // passed in and the check needs no common base class.
    auto checkKofax = [](const auto& d) {
        // Joined texts are empty only if each part is, so one comparison covers all nine folders.
        // When it fails, the joined text shows the unexpected value.
        EXPECT_EQ(d.GetIdxSrcDir() + d.GetIdxSpoolDir() + d.GetIdxOutDir() + d.GetIdxErrDir() + d.GetIdxBkupDir() +
                      d.GetDocSrcDir() + d.GetDocErrDir() + d.GetDocOutDir() + d.GetDocBkupDir(),
                  "");
        EXPECT_TRUE(d.IsBackupIndex());
        EXPECT_TRUE(d.IsBackupEnabled());
        EXPECT_EQ(d.GetErrorStrategy(), 0);
        EXPECT_FALSE(d.IsReviewEnabled());
        EXPECT_FALSE(d.IsOpenDocuments());
        EXPECT_EQ(d.GetProbability(), 2);
        // The index and the documents have priorities of their own. The defaults differ, 15 and 5,
        // so getters that were mixed up would be noticed.
        EXPECT_EQ(d.GetIdxPriority(), 15);
        EXPECT_EQ(d.GetDocPriority(), 5);
        EXPECT_TRUE(d.IsCheckEveryBatch());
        EXPECT_TRUE(d.GetDoctypes().empty());
    };
    checkKofax(k);
    checkKofax(x);
    // The batch path ends in an attribute and the document path in an element. The same two texts
    // are split in the XPath test below, where the first has isLastOption set and the second has
    // not.
    EXPECT_EQ(x.GetXpathBatch(), "/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/@ID");
    EXPECT_EQ(x.GetXpathDoc(), "/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/kfx:DOCUMENTS/kfx:DOCUMENT");
    EXPECT_TRUE(x.IsReviewFirstDocEnabled());
    EXPECT_TRUE(x.IsReviewLastDocEnabled());
    EXPECT_FALSE(x.IsStopAfterIndex());
    EXPECT_FALSE(x.IsUseInternalPDFViewer());

    const CKodakEngineDescriptor kodak(static_cast<const CKodakEngineDescriptor*>(nullptr));
    EXPECT_EQ(kodak.GetDocInDir() + kodak.GetDocErrorDir() + kodak.GetDocOutDir() + kodak.GetDocBackupDir(), "");
    EXPECT_TRUE(kodak.IsBackupEnabled());
    EXPECT_EQ(kodak.GetErrorStrategy(), 0);
    EXPECT_EQ(kodak.GetPriority(), 5);
    EXPECT_FALSE(kodak.IsReviewEnabled());
    EXPECT_FALSE(kodak.IsOpenDocuments());
    EXPECT_EQ(kodak.GetProbability(), 2);
    EXPECT_TRUE(kodak.IsCheckEveryBatch());
    EXPECT_TRUE(kodak.GetDoctypes().empty());

    const CSOAPNodeDescriptor soap(static_cast<const CSOAPNodeDescriptor*>(nullptr));
    EXPECT_EQ(soap.GetDSN() + soap.GetUser() + soap.GetPassword(), "");
    // The ids of the two node descriptors start at -1, unlike the integers of
    // CCSPModuleDescriptor, which start at 0.
    EXPECT_EQ(soap.GetEngineId(), -1);
    const CZVProNodeDescriptor zvpro(static_cast<const CZVProNodeDescriptor*>(nullptr));
    EXPECT_EQ(zvpro.GetDSN() + zvpro.GetUser() + zvpro.GetPassword(), "");
    EXPECT_EQ(zvpro.GetSiteId(), -1);
    EXPECT_EQ(zvpro.GetNodeId(), -1);

    const NetworkConnectorEngineProperties n(static_cast<const NetworkConnectorEngineProperties*>(nullptr));
    EXPECT_EQ(n.GetInputdir() + n.GetBackupdir(), "");
    EXPECT_FALSE(n.IsBackupDocuments());
    EXPECT_EQ(n.GetPKCS7Ext(), "p7s");

    const CDocTypeDscr d(static_cast<const CDocTypeDscr*>(nullptr));
    EXPECT_EQ(d.GetName() + d.GetExtension(), "");
    EXPECT_EQ(d.GetOpenMode(), 2);

    // Both arguments are plain integers, so swapped ones would still compile; two different values
    // make a swap show.
    const CDatabaseNodeId id(7, 3); // item id first
    EXPECT_EQ(id.getItemId(), 7);
    EXPECT_EQ(id.getNodeId(), 3);
}

// The lookup compares whole extensions without regard to case and gives the match that was added
// last: after "pdf" as "first" and "PDF" as "second", asking for "Pdf" finds "second". The result
// is a plain pointer to an entry the descriptor still owns, so it must not be deleted and ends
// with that entry. It is null when nothing matches, also on an empty list.
TEST(EngineDescriptors, GetDoctypeTakesTheLastMatchIgnoringCase)
{
    CKodakEngineDescriptor descriptor;
    EXPECT_EQ(descriptor.GetDoctype("pdf"), nullptr);
    descriptor.AddDoctype(doctype("first", "pdf", 1));
    // AddDoctype drops a null instead of storing it, while the list behind GetDoctypes takes
    // whatever is pushed into it.
    descriptor.AddDoctype(nullptr);
    descriptor.AddDoctype(doctype("tiff", "tif", 2));
    descriptor.AddDoctype(doctype("second", "PDF", 2));
    // A null element put in through the list itself is skipped.
    descriptor.GetDoctypes().push_back(nullptr);
    // Three document types and the one null pushed through the list make 4; the null given to
    // AddDoctype is not among them.
    ASSERT_EQ(descriptor.GetDoctypes().size(), 4u);

    // "tiff" is the name of a type whose extension is "tif", so it finds nothing: names are not
    // searched. A leading dot is not cut off, and the empty extension matches no entry.
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"Pdf", "second"}, {"pdf", "second"}, {"TIF", "tiff"}, {"tiff", nullptr}, {".pdf", nullptr}, {"", nullptr},
    };
    for (const auto& [extension, expected] : cases) {
        const CDocTypeDscr* found = descriptor.GetDoctype(extension);
        if (expected == nullptr) {
            EXPECT_EQ(found, nullptr) << extension;
        } else {
            // Must be ASSERT, because the next line reads through the pointer.
            ASSERT_NE(found, nullptr) << extension;
            EXPECT_EQ(found->GetName(), expected) << extension;
        }
    }
}

// Under AddressSanitizer: a copy that shared anything with its source would
// read freed memory here.
TEST(EngineDescriptors, CopiesOwnTheirDocumentTypes)
{
    // Kept on the heap so that reset() below really ends the source before the copies are read.
    auto source = std::make_unique<CFilestoreProperties>();
    source->SetInputdir("/in");
    source->SetBatchsize(7);
    source->AddDoctype(doctype("PDF", "pdf", 1));
    source->AddDoctype(doctype("TIFF", "tif", 2));
    source->AddDoctype(doctype("XML", "xml", 1));
    // A copy leaves null entries out: the list of the source has four elements here, those of the
    // copies three.
    source->GetDoctypes().push_back(nullptr);

    const CFilestoreProperties copy(source.get());
    CFilestoreProperties assigned;
    // Filled beforehand to show that assignment replaces the list and does not append to it; "old"
    // can no longer be found afterwards.
    assigned.AddDoctype(doctype("old", "old", 1));
    assigned = *source;
    // Changes an entry after both copies were made. They still read "PDF", so the entries
    // themselves were copied and not just the pointers to them.
    source->GetDoctypes()[0]->SetName("changed");
    source.reset();

    // A braced list needs elements of one type. The cast makes the pointer to the non-const object
    // match the pointer to the const one.
    for (const CFilestoreProperties* c : {&copy, static_cast<const CFilestoreProperties*>(&assigned)}) {
        ASSERT_EQ(c->GetDoctypes().size(), 3u);
        EXPECT_EQ(c->GetInputdir(), "/in");
        EXPECT_EQ(c->GetBatchsize(), 7);
        EXPECT_EQ(c->GetDoctypes()[0]->GetName(), "PDF");
        EXPECT_EQ(c->GetDoctypes()[1]->GetExtension(), "tif");
        EXPECT_EQ(c->GetDoctypes()[2]->GetOpenMode(), 1);
        EXPECT_EQ(c->GetDoctype("old"), nullptr);
    }
    // Two copies of one source must not share entries with each other either, or both would try to
    // free them.
    EXPECT_NE(copy.GetDoctypes()[0].get(), assigned.GetDoctypes()[0].get());

    CKofaxXmlEngineDescriptor xml;
    xml.AddDoctype(doctype("PDF", "pdf", 1));
    xml.SetXpathBatch("/a/@b");
    auto xmlCopy = std::make_unique<CKofaxXmlEngineDescriptor>(&xml);
    // Clearing the list destroys the entry of the source, so the lookup below can only succeed on
    // an entry the copy owns.
    xml.GetDoctypes().clear();
    ASSERT_EQ(xmlCopy->GetDoctypes().size(), 1u);
    // Asks for "PDF" though the extension was given as "pdf", so the lookup in a copy ignores case
    // as well.
    EXPECT_EQ(xmlCopy->GetDoctype("PDF")->GetName(), "PDF");
    EXPECT_EQ(xmlCopy->GetXpathBatch(), "/a/@b");
}

// Follows the same pattern as the engine descriptors: a copy made from null must hold the default
// values, so callers may pass a missing source without a check of their own.
TEST(CoreDescriptors, Defaults)
{
    const CRemoteConnDescriptor r(static_cast<const CRemoteConnDescriptor*>(nullptr));
    EXPECT_EQ(r.GetPort(), 7890);
    EXPECT_FALSE(r.IsActivated());
    EXPECT_TRUE(r.GetUsers().empty());

    const CSignatureModeDescriptor m(static_cast<const CSignatureModeDescriptor*>(nullptr));
    EXPECT_EQ(m.GetPDFMode(), 0);
    EXPECT_EQ(m.GetImageMode(), 0);
    EXPECT_EQ(m.GetXMLMode(), 0);
    EXPECT_EQ(m.GetBinaryMode(), 0);
    EXPECT_TRUE(m.IsCheckSignature());

    const CPDFSignatureAttributes a(static_cast<const CPDFSignatureAttributes*>(nullptr));
    EXPECT_EQ(a.GetReason() + a.GetLocation() + a.GetContact() + a.GetTimestampURL(), "");

    const CSignatureSessionConstraint s(static_cast<const CSignatureSessionConstraint*>(nullptr));
    // The default mode 1 is not the one that counts documents: kSessionDocumentCount is 2, as
    // ValueCopies below shows.
    EXPECT_EQ(s.GetMode(), 1);
    EXPECT_EQ(s.GetLimit(), 0);

    const CSignaturePosition p;
    EXPECT_FALSE(p.getDefault());
    EXPECT_EQ(p.getName() + p.getDefinition(), "");

    const CCSPModuleDescriptor c(static_cast<const CCSPModuleDescriptor*>(nullptr));
    EXPECT_EQ(c.GetName() + c.GetAdvancedPin() + c.GetLogfile(), "");
    EXPECT_EQ(c.GetReaderId() + c.GetSlotId() + c.GetCertId() + c.GetAdvancedPinAutoRestart() + c.GetLogdetail(), 0);

    const CEmailAccountDescriptor e(static_cast<const CEmailAccountDescriptor*>(nullptr));
    EXPECT_EQ(e.GetRecipient() + e.GetReplyto() + e.GetServer() + e.GetUser() + e.GetPasswd(), "");

    const CLogDSN l(static_cast<const CLogDSN*>(nullptr));
    EXPECT_EQ(l.GetDSN() + l.GetUser() + l.GetPassword(), "");
}

// Copying a remote console must create new accounts, since the source owns its own through unique
// pointers and takes them with it when it is destroyed.
TEST(CoreDescriptors, RemoteConsoleCopyHoldsNewAccounts)
{
    auto source = std::make_unique<CRemoteConnDescriptor>();
    source->SetPort(9000);
    source->SetActivated(true);
    for (const char* name : {"alice", "bob"}) {
        auto user = std::make_unique<RemoteConnUser>();
        user->setName(name);
        // The password contains the name of its account, so passwords swapped between two accounts
        // in the copy would be noticed.
        user->setPassword(std::string("secret-of-") + name);
        source->AddUser(std::move(user));
    }
    // AddUser drops a null, so the count stays at 2. The null pushed through the list two lines
    // below is stored and is left for the copy to skip.
    source->AddUser(nullptr);
    EXPECT_EQ(source->GetUsers().size(), 2u);
    source->GetUsers().push_back(nullptr); // skipped by the copy

    const CRemoteConnDescriptor copy(source.get());
    // Serves only as an address to compare with. It has to be taken and compared while the source
    // still lives.
    const RemoteConnUser* firstOfSource = source->GetUsers()[0].get();
    ASSERT_EQ(copy.GetUsers().size(), 2u);
    EXPECT_NE(copy.GetUsers()[0].get(), firstOfSource);
    source.reset();

    EXPECT_EQ(copy.GetPort(), 9000);
    EXPECT_TRUE(copy.IsActivated());
    EXPECT_EQ(copy.GetUsers()[0]->getName(), "alice");
    EXPECT_EQ(copy.GetUsers()[0]->getPassword(), "secret-of-alice");
    EXPECT_EQ(copy.GetUsers()[1]->getName(), "bob");
    EXPECT_EQ(copy.GetUsers()[1]->getPassword(), "secret-of-bob");
}

// An offered password is accepted only if the account holds a usable one and both texts agree in
// full, in length, case and every byte. An empty offer is refused even when the stored text is
// empty as well.
TEST(RemoteConnUser, OnlyAUsablePasswordIsAccepted)
{
    // An account that was never given a password has no usable one, although getPassword can be
    // called and returns empty text.
    RemoteConnUser fresh;
    EXPECT_FALSE(fresh.hasUsablePassword());
    EXPECT_EQ(fresh.getPassword(), "");

    RemoteConnUser user;
    user.setPassword("s3cret");
    EXPECT_TRUE(user.hasUsablePassword());
    struct Case {
        std::string offered;
        bool accepted;
    };
    // The wrong offers differ in length, in case, in the first character or by a zero byte at the
    // end. The explicit length 7 keeps that zero byte, which a conversion from the bare literal
    // would cut off. "s3crets3cret" would pass a comparison that starts again at the beginning of
    // the shorter text.
    const std::vector<Case> cases = {
        {"s3cret", true},     {"", false},       {"s3cre", false},         {"s3crets", false},
        {"S3cret", false},    {std::string("s3cret\0", 7), false}, {"s3crets3cret", false}, {"x3cret", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user.acceptsPassword(c.offered), c.accepted) << c.offered;
    }

    // Each way to lose the password leaves nothing that could be accepted,
    // the empty text above all; the sealed form stays only when sealing.
    const std::vector<std::pair<std::string, std::function<void(RemoteConnUser&)>>> losses = {
        {"empty password", [](RemoteConnUser& u) { u.setPassword(""); }},
        {"no usable password", [](RemoteConnUser& u) { u.setNoUsablePassword(); }},
        {"sealed", [](RemoteConnUser& u) { u.sealPassword(SealedSecret{"true", "c2VhbGVk"}); }},
    };
    for (const auto& [name, lose] : losses) {
        RemoteConnUser u;
        // Each round begins with a password that works, so anything left over from it would be
        // accepted further down.
        u.setPassword("s3cret");
        lose(u);
        EXPECT_FALSE(u.hasUsablePassword()) << name;
        EXPECT_EQ(u.getPassword(), "") << name;
        EXPECT_FALSE(u.acceptsPassword("")) << name;
        EXPECT_FALSE(u.acceptsPassword("s3cret")) << name;
        // The right side is true for the first two ways, where no sealed form may exist, and false
        // for "sealed", where it must have been kept.
        EXPECT_EQ(u.getSealedPassword().empty(), name != "sealed") << name;
        // Copying must not bring a lost password back.
        const RemoteConnUser copy(u);
        EXPECT_FALSE(copy.hasUsablePassword()) << name;
    }

    // A password given again after sealing makes the account usable and
    // drops the sealed form.
    RemoteConnUser resealed;
    // Sealing also works on an account that never held a clear password.
    resealed.sealPassword(SealedSecret{"true", "c2VhbGVk"});
    resealed.setPassword("again");
    EXPECT_TRUE(resealed.acceptsPassword("again"));
    EXPECT_TRUE(resealed.getSealedPassword().empty());
}

// Covers holders without lists of owned objects, once through the constructor that takes a pointer
// and once through plain assignment.
TEST(CoreDescriptors, ValueCopies)
{
    CCSPModuleDescriptor module;
    module.SetName("reader");
    module.SetAdvancedPin("123456");
    module.SetSlotId(2);
    auto copy = std::make_unique<CCSPModuleDescriptor>(&module);
    module.SetAdvancedPin("other");
    EXPECT_EQ(copy->GetAdvancedPin(), "123456");
    EXPECT_EQ(copy->GetName(), "reader");
    EXPECT_EQ(copy->GetSlotId(), 2);

    CSignatureSessionConstraint constraint;
    constraint.SetMode(kSessionDocumentCount);
    constraint.SetLimit(100);
    CSignatureSessionConstraint assigned;
    assigned = constraint;
    // Set by its constant and read back as the number 2, so a change of the constant's value fails
    // here.
    EXPECT_EQ(assigned.GetMode(), 2);
    EXPECT_EQ(assigned.GetLimit(), 100);
}

// Each setter reaches its own field; the held password set again keeps the
// sealed form, another one drops it; sealing empties the password; copies
// carry the sealed form and own their values.
template <class Holder>
void checkDatabaseLogin()
{
    // On the heap, so the source can be destroyed before the copy is read.
    auto holder = std::make_unique<Holder>();
    holder->SetDSN("queue");
    holder->SetUser("signer");
    holder->SetPassword("clear");
    holder->SealPassword(SealedSecret{"machine", "c2VhbGVk"});
    EXPECT_EQ(holder->GetPassword(), "");
    // After sealing the held password is empty, so this sets the same value again and the sealed
    // form stays. A caller that writes back what GetPassword returned therefore does not lose the
    // sealed password.
    holder->SetPassword("");
    EXPECT_EQ(holder->GetSealedPassword().mark, "machine");
    EXPECT_EQ(holder->GetSealedPassword().text, "c2VhbGVk");

    // Made while the sealed form is still held. The new password set on the source right after
    // this drops the sealed form there and must leave the copy as it was.
    const Holder copy(holder.get());
    holder->SetPassword("new");
    EXPECT_EQ(holder->GetPassword(), "new");
    EXPECT_TRUE(holder->GetSealedPassword().empty());
    holder.reset();

    EXPECT_EQ(copy.GetDSN(), "queue");
    EXPECT_EQ(copy.GetUser(), "signer");
    EXPECT_EQ(copy.GetPassword(), "");
    EXPECT_EQ(copy.GetSealedPassword().mark, "machine");
    EXPECT_EQ(copy.GetSealedPassword().text, "c2VhbGVk");
}

// The three types offer the same login methods, so one template checks them all. Another holder of
// a login needs just one more block here.
TEST(DatabaseLogin, EveryHolderSetsSealsAndCopiesAlike)
{
    {
        // The braces end the trace after its own call, so a failure inside the template names the
        // one type it was running for.
        SCOPED_TRACE("CLogDSN");
        checkDatabaseLogin<CLogDSN>();
    }
    {
        SCOPED_TRACE("CSOAPNodeDescriptor");
        checkDatabaseLogin<CSOAPNodeDescriptor>();
    }
    {
        SCOPED_TRACE("CZVProNodeDescriptor");
        checkDatabaseLogin<CZVProNodeDescriptor>();
    }
}

// Steps are the pieces between slashes, and empty ones are dropped: "//a///b//" gives "a" and "b"
// with depth 2, while "" and "/" give no step and depth 0. isLastOption is set by a step that
// begins with "@", even if it is not the last one, as "@id/x" shows; an "@" inside a step, as in
// "a/b@c", does not count.
TEST(CXpathDescriptor, SplitsIntoSteps)
{
    struct Case {
        std::string xpath;
        std::vector<std::string> steps;
        bool attribute;
    };
    const std::vector<Case> cases = {
        {"/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/@ID",
         {"kfx:XMLRELEASE", "kfx:KOFAXXML", "kfx:BATCHCLASS", "@ID"},
         true},
        {"/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/kfx:DOCUMENTS/kfx:DOCUMENT",
         {"kfx:XMLRELEASE", "kfx:KOFAXXML", "kfx:BATCHCLASS", "kfx:DOCUMENTS", "kfx:DOCUMENT"},
         false},
        {"", {}, false},
        {"/", {}, false},
        {"a//b/", {"a", "b"}, false},
        {"//a///b//", {"a", "b"}, false},
        {"@id/x", {"@id", "x"}, true},
        {"a/b@c", {"a", "b@c"}, false},
    };
    for (const auto& c : cases) {
        const CXpathDescriptor x(c.xpath);
        EXPECT_EQ(x.getXpath(), c.xpath);
        EXPECT_EQ(x.getPathArray(), c.steps) << c.xpath;
        EXPECT_EQ(x.getDepth(), static_cast<int>(c.steps.size())) << c.xpath;
        EXPECT_EQ(x.isLastOption(), c.attribute) << c.xpath;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(x.getPathpartAt(static_cast<int>(i)), c.steps[i]);
        }
        // Valid positions run from 0 to depth - 1. Reading at the depth or beyond gives empty
        // text, while a negative position is an error of the caller and throws.
        EXPECT_EQ(x.getPathpartAt(x.getDepth()), "") << c.xpath;
        EXPECT_EQ(x.getPathpartAt(1000), "");
        EXPECT_THROW(x.getPathpartAt(-1), std::invalid_argument);
    }
    EXPECT_EQ(CXpathDescriptor().getDepth(), 0);
}

TEST(CXpathDescriptor, SettersAndResplit)
{
    CXpathDescriptor x("/a/@b");
    // The setter stores 9 although there are two steps: depth and flag can be overwritten on their
    // own, and the array of steps is not touched.
    x.setDepth(9);
    x.setLastOption(false);
    EXPECT_EQ(x.getDepth(), 9);
    EXPECT_FALSE(x.isLastOption());
    EXPECT_EQ(x.getPathArray().size(), 2u);

    // A new path is split from scratch. It replaces the steps and computes depth and flag again,
    // so the 9 set by hand gives way to 3.
    x.setXpath("/c/d/e");
    EXPECT_EQ(x.getDepth(), 3);
    EXPECT_FALSE(x.isLastOption());
    EXPECT_EQ(x.getPathpartAt(2), "e");
    // The flag must follow the new path from false to true, and no step of "/c/d/e" may remain in
    // the array.
    x.setXpath("/@f");
    EXPECT_TRUE(x.isLastOption());
    EXPECT_EQ(x.getPathArray(), std::vector<std::string>{"@f"});
}

} // namespace
} // namespace Zorvalis::Configuration
