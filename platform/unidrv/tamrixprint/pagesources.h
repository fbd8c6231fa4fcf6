// The documents tamrix-print prints: PDF files (rendered by poppler, which stands in for
// the application and GDI), PBM/PGM pages (one pixel per device dot), and the built-in
// sample page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pageraster.h"
#include "printjob.h"

namespace tamrixprint {

// The largest page side in dots: PCL XL carries image sizes and cursor positions in 16
// signed bits.
inline constexpr uint32_t kMaxPageSide = 32767;

// Opens a document by its first bytes: "%PDF-" a PDF, "P1", "P2", "P4" or "P5" a PBM/PGM
// file. Null with a one-line `error` (naming the file) for a file that cannot be read or
// is neither a readable PDF nor a well-formed PBM/PGM file.
std::unique_ptr<unidrv::PageSource> OpenDocument(const std::string& path, std::string* error);

// The pages of several documents, one after the other.
std::unique_ptr<unidrv::PageSource> JoinDocuments(std::vector<std::unique_ptr<unidrv::PageSource>> documents);

// One page drawn by code on the job's paper at its resolution: a title block, lines of
// glyph-sized marks, a rule and a grey ramp.
std::unique_ptr<unidrv::PageSource> MakeSampleDocument();
// The sample page itself.
unidrv::PageRaster DrawSamplePage(const unidrv::PageGeometry& geometry);

// PBM/PGM: every image of the bytes (P1 and P4 bitmaps, 1 is black; P2 and P5 grey maps
// with a maxval up to 65535, scaled to 0..255), several images one after the other. False
// with `error` saying what is wrong and in which image.
bool ReadPnmPages(const std::vector<uint8_t>& bytes, std::vector<unidrv::PageRaster>* pages, std::string* error);

// A PBM/PGM file, every image checked against the file's size and content before any page
// is made; each page is read from the file when it prints. Null with `error` set (naming
// the file) when it cannot be read or is not well formed.
std::unique_ptr<unidrv::PageSource> OpenPnm(const std::string& path, std::string* error);

// A PDF document: null with `error` set when poppler cannot read it or it is locked.
std::unique_ptr<unidrv::PageSource> OpenPdf(const std::string& path, std::string* error);

// The title a PDF file gives itself (UTF-8); empty when it gives none or is no PDF.
std::string PdfTitle(const std::string& path);

}  // namespace tamrixprint
