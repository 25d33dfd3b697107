// Inside the code-reading driver: the engine, the multi-pass search and its result sets.
// Shared by the driver's files and its tests.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "api/velk_codes.h"
#include "codes/aztec/aztec.h"
#include "codes/datamatrix/datamatrix.h"
#include "codes/linear/linear.h"
#include "codes/pdf417/pdf417.h"
#include "codes/qr/qr.h"

namespace velk::codes {

// The decoder instances, in creation order.
enum class DecOptSlot : int {
  LinearAll = 0,
  LinearDataBar = 1,
  LinearPharmacode = 2,
  DataMatrix = 3,
  QR = 4,
  PDF417 = 5,
  Aztec = 6,
  DataMatrixDeep = 7,
  DataMatrixAdd = 8,
};
inline constexpr int kDecOptSlots = 9;

// The switches of OptCodeOn ("EPISODE 1" .. "EPISODE 7").
enum class CodeOn : int {
  LinearAll = 0,
  DataBar = 1,
  Pharmacode = 2,
  DataMatrix = 3,
  QR = 4,
  PDF417 = 5,
  Aztec = 6,
};
inline constexpr int kCodeOnSwitches = 7;

// Where a slot or a switch stands in pDecOpts and OptCodeOn.
constexpr int toIndex(DecOptSlot slot) { return static_cast<int>(slot); }
constexpr int toIndex(CodeOn code) { return static_cast<int>(code); }

// The pass plan of a search depth; any value other than 2 and 3 is Single.
enum class SearchDepth : int32_t { Single = 1, Three = 2, Five = 3 };

// Preparation of one pass image.
enum class SearchPass : int { Plain = 0, Blur5 = 1, Blur9 = 2, Sharpen5 = 3, Sharpen9 = 4 };

// The six calls of every reader. The driver calls the readers only through this table, so a
// test can put scripted readers in their place.
struct LinearCalls {
  TL_DecOpt* (*createDecoder)(int32_t, int32_t);
  void (*deleteDecoder)(TL_DecOpt*);
  TL_DecOpt* (*createDecOpt)(TL_DecOpt*, const TL_OptMode*);
  int32_t (*decode)(TL_DecOpt*, int32_t, int32_t, const uint8_t* const*);
  TL_ImageInfo* (*getImageInfo)(TL_DecOpt*);
  TL_Info* (*getInfo)(TL_DecOpt*, int32_t);
};
struct DataMatrixCalls {
  TDM_Decoder* (*createDecoder)(int32_t, int32_t);
  void (*deleteDecoder)(TDM_Decoder**);
  TDM_DecOpt* (*createDecOpt)(TDM_Decoder*, const TDM_OptMode*);
  int32_t (*decode)(TDM_DecOpt*, int32_t, int32_t, const uint8_t* const*);
  TDM_ImageInfo* (*getImageInfo)(TDM_DecOpt*);
  TDM_Info* (*getInfo)(TDM_DecOpt*, int32_t);
};
struct QrCalls {
  TQR_Decoder* (*createDecoder)(int32_t, int32_t);
  void (*deleteDecoder)(TQR_Decoder*);
  TQR_DecOpt* (*createDecOpt)(TQR_Decoder*, const TQR_OptMode*);
  int32_t (*decode)(TQR_DecOpt*, int32_t, int32_t, const uint8_t* const*);
  TQR_ImageInfo* (*getImageInfo)(TQR_DecOpt*);
  TQR_Info* (*getInfo)(TQR_DecOpt*, int32_t);
};
struct Pdf417Calls {
  TPDF417_DecOpt* (*createDecoder)(int32_t, int32_t);
  void (*deleteDecoder)(TPDF417_DecOpt**);
  TPDF417_DecOpt* (*createDecOpt)(TPDF417_DecOpt*, const TPDF417_OptMode*);
  int32_t (*decode)(TPDF417_DecOpt*, int32_t, int32_t, const uint8_t* const*);
  TPDF417_ImageInfo* (*getImageInfo)(TPDF417_DecOpt*);
  TPDF417_Info* (*getInfo)(TPDF417_DecOpt*, int32_t);
};
struct AztecCalls {
  TAZ_Decoder* (*createDecoder)(int32_t, int32_t);
  void (*deleteDecoder)(TAZ_Decoder**);
  TAZ_DecOpt* (*createDecOpt)(TAZ_Decoder*, const TAZ_OptMode*);
  int32_t (*decode)(TAZ_DecOpt*, int32_t, int32_t, const uint8_t* const*);
  TAZ_ImageInfo* (*getImageInfo)(TAZ_DecOpt*);
  TAZ_Info* (*getInfo)(TAZ_DecOpt*, int32_t);
};
struct ReaderTable {
  LinearCalls linear;
  DataMatrixCalls dm;
  QrCalls qr;
  Pdf417Calls pdf;
  AztecCalls az;
};
// The library's own readers.
ReaderTable realReaders();
// The table in use; replace it only while the engine is unloaded and no search runs.
ReaderTable& readers();

// The codes of one search with their identifiers (a side field the host never sees).
struct CodeSet {
  std::vector<_CODEDATA> codes;
  std::vector<std::string> identifiers;
};

}  // namespace velk::codes

// Engine state.
extern std::atomic<bool> loadSucces;
extern velk::codes::TL_DecOpt* pLDecoder;
extern TDM_Decoder* pDMDecoder;
extern velk::codes::TQR_Decoder* pQRDecoder;
extern velk::codes::TPDF417_DecOpt* pPDFDecoder;
extern velk::codes::TAZ_Decoder* pAZDecoder;
extern std::array<void*, velk::codes::kDecOptSlots> pDecOpts;
extern const int32_t maxR;
extern const int32_t maxC;
extern std::array<std::atomic<bool>, velk::codes::kCodeOnSwitches> OptCodeOn;
extern int32_t DMSearchHeight;
extern int32_t DMSearchWidth;
extern std::vector<const uint8_t*> A;

// The nine option sets.
extern velk::codes::TL_OptMode opt_L_All, opt_RSS_All, opt_NZP_W;
extern TDM_OptMode opt_DM, opt_DM_deep, opt_DM_add;
extern velk::codes::TQR_OptMode opt_QR;
extern velk::codes::TPDF417_OptMode opt_PDF;
extern velk::codes::TAZ_OptMode AZ_optmode;

int32_t InitCodeEngine();
bool LoadLibraryDM();
bool DisconnectDM();

// The decode calls: the instance's reader on the current pass image; -1 when it throws.
int32_t SearchLinear(velk::codes::TL_DecOpt* instance);
int32_t SearchDM();
int32_t SearchDMDeep();
int32_t SearchDMAdd();
int32_t SearchQR();
int32_t SearchPDF();
int32_t SearchAZ();

// Multi-pass search state (private to a search, under Protect_SearchAllCodes).
extern cv::Mat ImageForSearchTempCode;
extern cv::Mat ImageForSearch;
extern velk::codes::CodeSet foundCodes;
extern int32_t codeValue;
extern bool foundDM;
extern std::vector<_VerificatorDATA> verFoundCodes;
// The last published search, under Protect_foundCodes_Show.
extern velk::codes::CodeSet foundCodes_Show;
extern int32_t codeValue_Show;
extern std::vector<_VerificatorDATA> verfoundCodes_Show;
// Last depth asked for.
extern std::atomic<int32_t> DeepCode;

constexpr int kVerificationRecords = 100;

// The passes of a depth, in order.
std::vector<velk::codes::SearchPass> passPlan(int depth);
bool SearchALLDM_Show(int depth);
void PrepareImageForSearch(velk::codes::SearchPass pass);
void SearchAllDecoders();
void AddFoundCode(velk::codes::CodeSet& set, int32_t& count, const double corners[8],
                  const std::string& text, int32_t length, const std::string& identifier = {});
void AddVerificationData(std::vector<_VerificatorDATA>& records, int index, const double corners[8],
                         const std::string& text, int32_t length, int32_t halfResolution,
                         int32_t symbolCols, int32_t symbolRows, int32_t polarity, int32_t mirrored,
                         double grade, int32_t decodeStatus);
void CopyAllData(const velk::codes::CodeSet& source, velk::codes::CodeSet& destination,
                 int32_t count);
void CopyAllData(const std::vector<_CODEDATA>& source, std::vector<_CODEDATA>& destination,
                 int32_t count);

// Host-side state.
extern std::atomic<int32_t> depthOfSearch;
extern std::atomic<bool> isCodesNow;
extern std::vector<_CODEDATA> foundCodes_Prim;
extern int32_t codeValue_Prim;
extern std::vector<_VerificatorDATA> verfoundCodes_Prim;
// Hands a search frame to the search: only the one that owns isCodesNow calls it.
void setSearchImage(cv::Mat image);

// The overlay's search thread body.
void SearchCodesThread();
