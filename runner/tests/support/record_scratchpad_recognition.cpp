// Records the word list a real recognition gives for a rendered passage, as
// the scratchpad matcher tests' fixture:
//
//   QT_QPA_PLATFORM=offscreen runner_record_scratchpad_recognition PASSAGE.txt OUT.tsv
//
// The passage's lines are drawn as a note editor shows them (black on white,
// DejaVu Sans 15 px, 24 px apart, from 130 px down) into a 900 x 500 image,
// which the program's own Tesseract recognizer reads. Each output line is
// "line<TAB>left<TAB>top<TAB>right<TAB>bottom<TAB>word" in image pixels.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstring>

#include "runner/text_automation/scratchpad/text_recognizer.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PASSAGE.txt OUT.tsv\n", argv[0]);
    return 2;
  }
  QFile passage(QString::fromLocal8Bit(argv[1]));
  if (!passage.open(QIODevice::ReadOnly)) return 1;
  const QStringList lines = QString::fromUtf8(passage.readAll()).split('\n', Qt::SkipEmptyParts);

  QImage image(900, 500, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) painter.drawText(24, 130 + 24 * i, lines[i]);
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(image.width()) * image.height() * 4);
  for (int row = 0; row < image.height(); ++row) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * image.width() * 4, image.constScanLine(row),
                static_cast<std::size_t>(image.width()) * 4);
  }
  auto recognizer = runner::text_automation::scratchpad::MakeTesseractRecognizer("eng");
  const auto recognized = recognizer->recognize(pixels, image.width(), image.height());
  if (!recognized) {
    std::fprintf(stderr, "no recognition language\n");
    return 1;
  }
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  QTextStream stream(&out);
  for (std::size_t line = 0; line < recognized->size(); ++line) {
    for (const auto& word : (*recognized)[line]) {
      stream << line << '\t' << word.box.left << '\t' << word.box.top << '\t' << word.box.right << '\t'
             << word.box.bottom << '\t' << QString::fromStdString(word.text) << '\n';
    }
  }
  return 0;
}
