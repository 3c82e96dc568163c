// Reading produced PDFs back with the tools a person would use: poppler's
// pdftotext, pdfinfo, pdffonts and pdfimages, and qpdf's structure check.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <memory>

namespace venquil::test {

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
