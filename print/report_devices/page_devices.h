// The devices laid-out report pages go to (print/report/report_pages.h): a painter for the
// screen, a printer, a PDF file or an image; a PDF file; image files; a plain text file; an
// HTML file.
//
// Invariants:
//  - Every device draws or writes a page from the page alone (and the run's page count), so
//    the devices show the same pages.
//  - A painter's device gives the scale: lengths become its pixels at its logical resolution,
//    and fonts are sized in points, which the painter scales by that same resolution.
//  - A device that cannot write its file or reach its printer says so through Failed() and
//    writes no more.
//  - Text and HTML files keep texts in code page 1252, as program texts are; the HTML file
//    says so in its head.
#pragma once

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "print/report/report_pages.h"

namespace qel {

void DrawReportPage(QPainter& painter, const ReportPage& page, int32_t count);

// `dpi`, or less where a picture of the page at `dpi` would pass 64 million pixels.
double PictureDpi(const ReportPage& page, double dpi);

class PageDevice : public PageSink {
public:
    bool Failed() const { return failed_; }

protected:
    bool failed_ = false;
};

class PdfFileDevice final : public PageDevice {
public:
    // `title` names the document in the file's properties.
    PdfFileDevice(const std::filesystem::path& fileName, const std::string& title);
    ~PdfFileDevice() override;
    void Page(const ReportPage& page, int32_t count) override;

private:
    QPdfWriter writer_;
    std::unique_ptr<QPainter> painter_;
};

// A printer of the system's, by name, with its copies and collation.
class PrinterDevice final : public PageDevice {
public:
    PrinterDevice(const std::string& printerName, int copies, bool collate,
                  const std::string& title);
    ~PrinterDevice() override;
    void Page(const ReportPage& page, int32_t count) override;

private:
    QPrinter printer_;
    std::unique_ptr<QPainter> painter_;
};

// One image file a page: the first under the file's own name, page n after it under the name
// with n before its extension ("ORDERS.JPG", "ORDERS2.JPG" ...). `format` is Qt's name of the
// image format ("JPG", "BMP", "TIF").
class ImageFileDevice final : public PageDevice {
public:
    ImageFileDevice(std::filesystem::path fileName, std::string format, int dpi = 150);
    void Page(const ReportPage& page, int32_t count) override;
    // Whether this installation writes the format at all.
    static bool Writes(const std::string& format);

private:
    std::filesystem::path fileName_;
    std::string format_;
    int dpi_;
};

// Each page's texts on a grid of ten characters to the inch and six lines to the inch,
// where they stand on the page; pages apart by a form feed; the blanks at line ends cut.
class TextFileDevice final : public PageDevice {
public:
    explicit TextFileDevice(const std::filesystem::path& fileName);
    void Page(const ReportPage& page, int32_t count) override;
    // The lines of a page as this device writes them.
    static std::vector<std::string> PageLines(const ReportPage& page, int32_t count);

private:
    std::ofstream out_;
    bool first_ = true;
};

// A rich text document of the text file's lines, in a fixed-pitch font so that they stand
// where the text file has them; a page break between pages.
class RtfFileDevice final : public PageDevice {
public:
    explicit RtfFileDevice(const std::filesystem::path& fileName);
    ~RtfFileDevice() override;
    void Page(const ReportPage& page, int32_t count) override;

private:
    std::ofstream out_;
    bool first_ = true;
};

// One HTML document: each page a box of the page's size, its texts, shapes and lines placed
// in it in millimetres; pictures inline.
class HtmlFileDevice final : public PageDevice {
public:
    HtmlFileDevice(const std::filesystem::path& fileName, const std::string& title);
    ~HtmlFileDevice() override;
    void Page(const ReportPage& page, int32_t count) override;

private:
    std::ofstream out_;
};

}  // namespace qel
