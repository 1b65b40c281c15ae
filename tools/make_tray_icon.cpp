// make_tray_icon: draws the program's tray icon and writes it as a Windows
// icon file with one image per size the notification areas ask for.
//
//   make_tray_icon OUTPUT.ico
//
// The picture is the product's logo (app/shell/assets/dareduziv_logo.svg:
// the microphone, its stand and the two level bars, on a 48-unit grid) in
// white on a rounded square of the screens' primary blue, so that it reads
// on light and dark panels alike. Each size is drawn on its own, not scaled
// from another, and stored uncompressed (32-bit BGRA with its mask), the
// form every reader of the format takes.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 20, 22, 24, 32, 48, 64, 128};
const QColor kPrimary(0x11, 0x32, 0xEE);

QImage draw(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The logo's 48 units on the whole square.
  painter.scale(size / 48.0, size / 48.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kPrimary);
  painter.drawRoundedRect(QRectF(0, 0, 48, 48), 10, 10);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(18, 6, 12, 24), 6, 6);
  painter.drawRoundedRect(QRectF(22.25, 35, 3.5, 7), 1.5, 1.5);
  painter.drawRoundedRect(QRectF(4, 16, 3, 12), 1.5, 1.5);
  painter.drawRoundedRect(QRectF(41, 16, 3, 12), 1.5, 1.5);
  QPen stand(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(stand);
  painter.setBrush(Qt::NoBrush);
  QPainterPath arc;
  arc.moveTo(11, 22);
  arc.arcTo(QRectF(11, 9, 26, 26), 180, 180);
  painter.drawPath(arc);
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// One image as the format stores it: a bitmap header of twice the height
// (colour rows, then the mask's), its rows bottom up.
std::string bitmap(const QImage& image) {
  const int size = image.width();
  const int mask_row = ((size + 31) / 32) * 4;
  std::string out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(size));
  put32(out, static_cast<std::uint32_t>(size * 2));
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(size * size * 4 + mask_row * size));
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < size; ++x) {
      out.push_back(static_cast<char>(qBlue(row[x])));
      out.push_back(static_cast<char>(qGreen(row[x])));
      out.push_back(static_cast<char>(qRed(row[x])));
      out.push_back(static_cast<char>(qAlpha(row[x])));
    }
  }
  // The alpha channel decides; the mask hides nothing.
  out.append(static_cast<std::size_t>(mask_row * size), '\0');
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_tray_icon OUTPUT.ico\n");
    return 2;
  }
  std::vector<std::string> images;
  for (int size : kSizes) images.push_back(bitmap(draw(size)));
  std::string file;
  put16(file, 0);
  put16(file, 1);
  put16(file, static_cast<std::uint16_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = kSizes[i];
    file.push_back(static_cast<char>(size >= 256 ? 0 : size));
    file.push_back(static_cast<char>(size >= 256 ? 0 : size));
    file.push_back(0);
    file.push_back(0);
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<std::uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const std::string& image : images) file += image;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_tray_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
