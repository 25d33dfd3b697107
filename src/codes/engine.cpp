// The code-reading engine: one context per reader, nine instances with fixed option sets,
// load, unload and the decode calls.
#include <cstdio>

#include "codes/codes.h"
#include "codes/common/engine_flag.h"
#include "codes/driver.h"
#include "core/core.h"

using namespace velk::codes;

// DisconnectDM returns at once while this is false, so only a finished load may set it;
// LoadLibraryDM leaves that to its caller.
std::atomic<bool> loadSucces{false};
TL_DecOpt* pLDecoder = nullptr;
TDM_Decoder* pDMDecoder = nullptr;
TQR_Decoder* pQRDecoder = nullptr;
TPDF417_DecOpt* pPDFDecoder = nullptr;
TAZ_Decoder* pAZDecoder = nullptr;
// Untyped because the slots hold instances of five readers. A slot must be cast back to the type
// its createDecOpt returned, as SearchDM and its siblings do.
std::array<void*, kDecOptSlots> pDecOpts{};
const int32_t maxR = 5000;
const int32_t maxC = 8000;
// Indexed by CodeOn: only switch 3, DataMatrix, starts on.
std::array<std::atomic<bool>, kCodeOnSwitches> OptCodeOn{false, false, false, true,
                                                         false, false, false};
int32_t DMSearchHeight = 480;
int32_t DMSearchWidth = 640;
// One pointer per image row, 480 to match DMSearchHeight. A decode gets the array's address plus
// height and width, so the three must change together: at least DMSearchHeight entries, each
// pointing to a row of DMSearchWidth bytes.
std::vector<const uint8_t*> A(480, nullptr);

TL_OptMode opt_L_All{};
TL_OptMode opt_RSS_All{};
TL_OptMode opt_NZP_W{};
TDM_OptMode opt_DM{};
TDM_OptMode opt_DM_deep{};
TDM_OptMode opt_DM_add{};
TQR_OptMode opt_QR{};
TPDF417_OptMode opt_PDF{};
TAZ_OptMode AZ_optmode{};

namespace velk::codes {

ReaderTable realReaders() {
  return ReaderTable{
      {L_CreateDecoder, L_DeleteDecoder, L_CreateDecOpt, L_Decode, L_GetImageInfo, L_GetInfo},
      {DM_CreateDecoder, DM_DeleteDecoder, DM_CreateDecOpt, DM_Decode, DM_GetImageInfo, DM_GetInfo},
      {QR_CreateDecoder, QR_DeleteDecoder, QR_CreateDecOpt, QR_Decode, QR_GetImageInfo, QR_GetInfo},
      {PDF417_CreateDecoder, PDF417_DeleteDecoder, PDF417_CreateDecOpt, PDF417_Decode,
       PDF417_GetImageInfo, PDF417_GetInfo},
      {AZ_CreateDecoder, AZ_DeleteDecoder, AZ_CreateDecOpt, AZ_Decode, AZ_GetImageInfo, AZ_GetInfo},
  };
}

// Built on the first call and then shared. The reference is writable, so an assignment through it
// changes the readers for later calls.
ReaderTable& readers() {
  static ReaderTable table = realReaders();
  return table;
}

}  // namespace velk::codes

namespace {

// Runs on every load that gets its contexts, so values changed in these globals since the last one
// are overwritten. The values are positional and depend on the field order of the option structs.
// The three DataMatrix sets differ only in their last two values: 0, 0 for the plain one, 6, 1 for
// deep and 4, 1 for add.
void writeOptionSets() {
  opt_L_All = {10, -1, 0, 1, 0, 0, -1, 0, 0, 0, 2, 8, 0, 0, -1, -1, -1, -1, 99, 3};
  opt_RSS_All = {10, 0x380000, 0, 1, 0, 0, -1, 0, 0, 0, 2, 8, 0, 0, -1, -1, -1, -1, 99, 3};
  opt_NZP_W = {1, 10, 0, 1, 0, 0, -1, 0, 0, 0, 2, 8, 0, 0, -1, -1, -1, -1, 99, 2};
  opt_DM = {10, 3, 3, 6, 32767, 3, 0, 0, 0};
  opt_DM_deep = {10, 3, 3, 6, 32767, 3, 0, 6, 1};
  opt_DM_add = {10, 3, 3, 6, 32767, 3, 0, 4, 1};
  opt_QR = {10, 3, 3, 0, 32767, 0, 0, 0, 2, 0};
  opt_PDF = {10, 0, 0, 2, 0, 0, 4};
  AZ_optmode = {10, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Deletes every reader context that exists, in load order, and forgets the instances: each
// delete also releases the instances made on its context.
void deleteReaders() {
  const ReaderTable& r = readers();
  // The linear and QR deleters take the pointer by value and cannot clear it; the other three take
  // its address. Setting null after each call covers both, so a second run finds nothing to
  // delete.
  if (pLDecoder) r.linear.deleteDecoder(pLDecoder);
  pLDecoder = nullptr;
  if (pDMDecoder) r.dm.deleteDecoder(&pDMDecoder);
  pDMDecoder = nullptr;
  if (pQRDecoder) r.qr.deleteDecoder(pQRDecoder);
  pQRDecoder = nullptr;
  if (pPDFDecoder) r.pdf.deleteDecoder(&pPDFDecoder);
  pPDFDecoder = nullptr;
  if (pAZDecoder) r.az.deleteDecoder(&pAZDecoder);
  pAZDecoder = nullptr;
  pDecOpts.fill(nullptr);
}

// Runs one decode; whatever the reader throws counts as no run.
template <class Fn>
int32_t guardedDecode(Fn&& fn) {
  try {
    return fn();
  } catch (...) {
    return -1;
  }
}

// Fetched anew for each decode, because resizing A can move its storage.
const uint8_t* const* rows() { return A.data(); }

}  // namespace

int32_t InitCodeEngine() {
  markCodeEngineStarted();
  return 1;
}

// Expects no loaded contexts: the create calls overwrite the five pointers without deleting what
// they held, which is why ReloadLibraryDM disconnects first. False means a context could not be
// created; an exception from the readers goes on to the caller after the same cleanup.
bool LoadLibraryDM() {
  LoadCodeSet();
  try {
    const ReaderTable& r = readers();
    InitCodeEngine();
    // A failed load frees what it created, so a later load starts clean.
    pLDecoder = r.linear.createDecoder(maxR, maxC);
    // The comma runs the cleanup and then yields false. If, say, the QR context fails, the linear
    // and DataMatrix ones are deleted and the null pointers are skipped.
    if (!pLDecoder) return deleteReaders(), false;
    pDMDecoder = r.dm.createDecoder(maxR, maxC);
    if (!pDMDecoder) return deleteReaders(), false;
    pQRDecoder = r.qr.createDecoder(maxR, maxC);
    if (!pQRDecoder) return deleteReaders(), false;
    pPDFDecoder = r.pdf.createDecoder(maxR, maxC);
    if (!pPDFDecoder) return deleteReaders(), false;
    pAZDecoder = r.az.createDecoder(maxR, maxC);
    if (!pAZDecoder) return deleteReaders(), false;

    // An instance needs both its context and a filled option set, so this stands after the five
    // creates and before the first createDecOpt.
    writeOptionSets();
    pDecOpts[toIndex(DecOptSlot::LinearAll)] = r.linear.createDecOpt(pLDecoder, &opt_L_All);
    pDecOpts[toIndex(DecOptSlot::LinearDataBar)] = r.linear.createDecOpt(pLDecoder, &opt_RSS_All);
    pDecOpts[toIndex(DecOptSlot::LinearPharmacode)] = r.linear.createDecOpt(pLDecoder, &opt_NZP_W);
    pDecOpts[toIndex(DecOptSlot::DataMatrix)] = r.dm.createDecOpt(pDMDecoder, &opt_DM);
    pDecOpts[toIndex(DecOptSlot::QR)] = r.qr.createDecOpt(pQRDecoder, &opt_QR);
    pDecOpts[toIndex(DecOptSlot::PDF417)] = r.pdf.createDecOpt(pPDFDecoder, &opt_PDF);
    pDecOpts[toIndex(DecOptSlot::Aztec)] = r.az.createDecOpt(pAZDecoder, &AZ_optmode);
    pDecOpts[toIndex(DecOptSlot::DataMatrixDeep)] = r.dm.createDecOpt(pDMDecoder, &opt_DM_deep);
    pDecOpts[toIndex(DecOptSlot::DataMatrixAdd)] = r.dm.createDecOpt(pDMDecoder, &opt_DM_add);
    return true;
  } catch (...) {
    deleteReaders();
    throw;
  }
}

bool DisconnectDM() {
  // Waits for a running search: its readers are not deleted under it.
  velk::platform::ScopedLock search(Protect_SearchAllCodes);
  // Unloading twice counts as success. ReloadLibraryDM arrives here already holding the lock taken
  // above, so that lock must let its owner enter again.
  if (!loadSucces.load()) return true;
  // Cleared before the deletes, so the engine counts as unloaded even if one of them throws.
  loadSucces.store(false);
  try {
    deleteReaders();
    return true;
  } catch (...) {
    return false;
  }
}

ReturnCode ReloadLibraryDM() {
  try {
    // Held across unload and load together, so a search under this lock cannot meet a half-built
    // set of readers.
    velk::platform::ScopedLock search(Protect_SearchAllCodes);
    if (loadSucces.load()) DisconnectDM();
    // The flag is false throughout the load and turns true only after LoadLibraryDM has returned
    // true.
    loadSucces.store(LoadLibraryDM());
  } catch (...) {
    velk::core::printException(std::current_exception());
    loadSucces.store(false);
  }
  return loadSucces.load() ? ReturnCode::Ok : ReturnCode::CodeEngineNotLoaded;
}

bool ExitLibraryDM() {
  return velk::core::guarded(false, [] {
    // DisconnectDM also returns true when nothing was loaded, so this prints 1 in that case too.
    const bool ok = DisconnectDM();
    std::printf("Library exit: %d\n", ok ? 1 : 0);
    return ok;
  });
}

// The caller passes the instance because three slots share the linear reader; the calls below each
// use one fixed slot.
int32_t SearchLinear(TL_DecOpt* instance) {
  return guardedDecode(
      [&] { return readers().linear.decode(instance, DMSearchHeight, DMSearchWidth, rows()); });
}

int32_t SearchDM() {
  return guardedDecode([] {
    return readers().dm.decode(static_cast<TDM_DecOpt*>(pDecOpts[toIndex(DecOptSlot::DataMatrix)]),
                               DMSearchHeight, DMSearchWidth, rows());
  });
}

// Same reader, context and image as SearchDM; only the instance differs, here the one made from
// opt_DM_deep.
int32_t SearchDMDeep() {
  return guardedDecode([] {
    return readers().dm.decode(
        static_cast<TDM_DecOpt*>(pDecOpts[toIndex(DecOptSlot::DataMatrixDeep)]), DMSearchHeight,
        DMSearchWidth, rows());
  });
}

int32_t SearchDMAdd() {
  return guardedDecode([] {
    return readers().dm.decode(
        static_cast<TDM_DecOpt*>(pDecOpts[toIndex(DecOptSlot::DataMatrixAdd)]), DMSearchHeight,
        DMSearchWidth, rows());
  });
}

int32_t SearchQR() {
  return guardedDecode([] {
    return readers().qr.decode(static_cast<TQR_DecOpt*>(pDecOpts[toIndex(DecOptSlot::QR)]),
                               DMSearchHeight, DMSearchWidth, rows());
  });
}

int32_t SearchPDF() {
  return guardedDecode([] {
    return readers().pdf.decode(static_cast<TPDF417_DecOpt*>(pDecOpts[toIndex(DecOptSlot::PDF417)]),
                                DMSearchHeight, DMSearchWidth, rows());
  });
}

int32_t SearchAZ() {
  return guardedDecode([] {
    return readers().az.decode(static_cast<TAZ_DecOpt*>(pDecOpts[toIndex(DecOptSlot::Aztec)]),
                               DMSearchHeight, DMSearchWidth, rows());
  });
}
