// Reading produced PDFs back with the tools a person would use: poppler's
// pdftotext, pdfinfo, pdffonts and pdfimages, and qpdf's structure check.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <memory>
#include <vector>

namespace venquil::test {

// One word as pdftotext -bbox places it, in points from the page's top left.
struct PdfWord {
  int page = 0;  // counting from 1
  QString text;
  QRectF box;
};

class PdfFile {
 public:
  explicit PdfFile(const QByteArray& bytes) : file_(std::make_unique<QTemporaryFile>()) {
    file_->setFileTemplate(QStringLiteral("venquil-XXXXXX.pdf"));
    if (file_->open()) {
      file_->write(bytes);
      file_->flush();
    }
  }

  // The whole text, or one page's (counting from 1), laid out as on paper.
  [[nodiscard]] QString text(int page = 0) const {
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
      args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << file_->fileName() << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
  }
  [[nodiscard]] QString info() const { return run(QStringLiteral("pdfinfo"), {file_->fileName()}); }
  [[nodiscard]] QString fonts() const { return run(QStringLiteral("pdffonts"), {file_->fileName()}); }
  [[nodiscard]] QString images() const {
    return run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file_->fileName()});
  }
  // qpdf's own words, and its exit code in `code`.
  [[nodiscard]] QString check(int* code) const {
    return run(QStringLiteral("qpdf"), {QStringLiteral("--check"), file_->fileName()}, code);
  }
  // Every word of every page, in reading order.
  [[nodiscard]] std::vector<PdfWord> words() const {
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file_->fileName(), QStringLiteral("-")});
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PdfWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      if (m.captured(0) == u"<page ") {
        ++page;
        continue;
      }
      const QPointF from(m.captured(1).toDouble(), m.captured(2).toDouble());
      const QPointF to(m.captured(3).toDouble(), m.captured(4).toDouble());
      QString text = m.captured(5);
      text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
          .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
          .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
          .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
          .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
      words.push_back({page, text, QRectF(from, to)});
    }
    return words;
  }
  // One page (counting from 1) drawn by pdftoppm at exactly `size` pixels.
  [[nodiscard]] QImage image(int page, QSize size) const {
    const QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
         QStringLiteral("-l"), QString::number(page), QStringLiteral("-scale-to-x"), QString::number(size.width()),
         QStringLiteral("-scale-to-y"), QString::number(size.height()), file_->fileName(), prefix});
    return QImage(prefix + QStringLiteral(".png"));
  }
  [[nodiscard]] int pages() const {
    static const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = pagesLine.match(info());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }

 private:
  static QString run(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    if (code != nullptr) *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
  }
  std::unique_ptr<QTemporaryFile> file_;
};

}  // namespace venquil::test
