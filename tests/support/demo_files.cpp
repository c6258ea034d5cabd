/*
 * Builds the demo's CSV and PDF files in memory and returns their bytes. Each CSV generator seeds
 * its own random generator from its argument, so equal arguments give equal files. The PDF
 * functions write one content stream per page and pass them to pdfOf, which numbers the objects
 * and records where each one starts.
 */
#include "support/demo_files.h"

#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace DemoFiles {

namespace {
// The headband's log rate at a current, the rate the current chart reads it by.
int currentRowsPerMinute(double milliamperes) {
  static constexpr struct {
    double milliamperes;
    int rows;
  } kRates[] = {{0.5, 100}, {1.0, 200}, {1.5, 300}, {2.0, 400}};
  // The fuzzy comparison tolerates rounding in the current; one that is not in the table gets 100
  // rows, the same as 0.5.
  for (const auto& rate : kRates) {
    if (qFuzzyCompare(rate.milliamperes, milliamperes)) return rate.rows;
  }
  return 100;
}

// Appends a row with the fixed-point numbers given, without QString on a path of a million rows.
void appendRow(QByteArray& out, std::initializer_list<double> cells, int decimals) {
  char buffer[32];
  bool first = true;
  for (double cell : cells) {
    if (!first) out.append(',');
    first = false;
    // snprintf returns the length the text needs, so a cell has to fit in 31 characters for the
    // append to stay inside the buffer.
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, cell);
    out.append(buffer, n);
  }
  out.append('\n');
}

// Latin-1 text inside a PDF string, with its delimiters escaped.
QByteArray pdfText(const QString& text) {
  QByteArray out;
  for (const char c : text.toLatin1()) {
    // Unescaped, an unbalanced parenthesis would break the PDF string and a backslash would start
    // an escape sequence.
    if (c == '(' || c == ')' || c == '\\') out.append('\\');
    out.append(c);
  }
  return out;
}
}  // namespace

QByteArray eegCsv(int seconds, quint32 seed) {
  QRandomGenerator random(seed);
  const int rows = seconds * kEegSampleRate;
  QByteArray out;
  out.reserve(rows * 40);
  out.append("timestamp,F7,Fp1,Fp2,F8\n");
  // Alpha and theta rhythms with a little noise and slow drift, per channel.
  const double phase[4] = {0.0, 0.7, 1.9, 2.6};
  for (int i = 0; i < rows; ++i) {
    // Time comes from the row index instead of a running sum, so rounding errors do not build up
    // over a long recording.
    const double t = static_cast<double>(i) / kEegSampleRate;
    double v[4];
    for (int c = 0; c < 4; ++c) {
      const double alpha = 18.0 * std::sin(2 * M_PI * 10.0 * t + phase[c]);
      const double theta = 9.0 * std::sin(2 * M_PI * 6.0 * t + 2 * phase[c]);
      // The drift takes 20 seconds per cycle. With the noise at most 4 either way, a value stays
      // within 18 + 9 + 6 + 4 = 37 of zero.
      const double drift = 6.0 * std::sin(2 * M_PI * 0.05 * t + phase[c]);
      const double noise = (random.generateDouble() - 0.5) * 8.0;
      v[c] = alpha + theta + drift + noise;
    }
    appendRow(out, {t, v[0], v[1], v[2], v[3]}, 3);
  }
  return out;
}

QByteArray currentCsv(double milliamperes, int minutes, quint32 seed) {
  QRandomGenerator random(seed);
  const int rowsPerMinute = currentRowsPerMinute(milliamperes);
  constexpr double kRampSeconds = 30.0;
  const int rows = minutes * rowsPerMinute;
  const double total = minutes * 60.0;
  const double target = milliamperes * 1000.0;
  QByteArray out;
  out.reserve(rows * 30);
  out.append("timestamp,elapsed_s,expected_ua,actual_ua\n");
  for (int i = 0; i < rows; ++i) {
    const double t = i * 60.0 / rowsPerMinute;
    // The smallest term wins: rise over the first 30 seconds, hold at 1, fall over the last 30. At
    // 1.0 mA, row 50 is at 50 * 60 / 200 = 15 s, so the ramp is 0.5 and 500 is expected.
    const double ramp = std::min({1.0, t / kRampSeconds, (total - t) / kRampSeconds});
    const double expected = target * std::max(0.0, ramp);
    // Noise reaches 20 either way, so the clamp keeps readings near both ends of the ramp from
    // going negative.
    const double actual = std::max(0.0, expected + (random.generateDouble() - 0.5) * 40.0);
    appendRow(out, {t, t, expected, actual}, 1);
  }
  return out;
}

QByteArray taskCsv(const QString& taskTitle, bool raw, int trials, quint32 seed) {
  QRandomGenerator random(seed);
  static const char* const kStimuli[] = {"happy", "sad", "fear", "anger", "neutral", "surprise"};
  QByteArray out;
  int correct = 0;
  qint64 reactionSum = 0;
  QByteArray rows;
  // The trials are drawn the same way whether or not raw is set, so a summary and a raw file with
  // equal seed and trials agree. Reactions run from 420 to 1069.
  for (int i = 1; i <= trials; ++i) {
    const bool right = random.bounded(100) < 78;
    const int reaction = 420 + static_cast<int>(random.bounded(650));
    correct += right ? 1 : 0;
    reactionSum += reaction;
    rows += QByteArray::number(i) + ',' + kStimuli[random.bounded(6)] + ',' + (right ? "1" : "0") + ',' +
            QByteArray::number(reaction) + '\n';
  }
  if (raw) {
    out.append("trial,stimulus,correct,reaction_ms\n");
    out.append(rows);
  } else {
    out.append("task,trials,correct,accuracy,mean_reaction_ms\n");
    // Quoting the title and doubling its inner quotes keeps it in one column. Zero trials give
    // zeros instead of a division by zero.
    out.append('"' + taskTitle.toUtf8().replace("\"", "\"\"") + "\"," + QByteArray::number(trials) + ',' +
               QByteArray::number(correct) + ',' +
               QByteArray::number(trials == 0 ? 0.0 : static_cast<double>(correct) / trials, 'f', 2) + ',' +
               QByteArray::number(trials == 0 ? 0 : reactionSum / trials) + '\n');
  }
  return out;
}

namespace {
// Pages with the given content streams: catalog, page tree, each page and its
// content in turn, then the one font they share.
QByteArray pdfOf(const QList<QByteArray>& contents) {
  const qsizetype count = contents.size();
  // Object numbers follow the order of the list below: catalog 1, page tree 2, then a page and its
  // content in pairs, and the font last. Two pages take 3 to 6, so the font is 7.
  const QByteArray font = QByteArray::number(3 + 2 * count) + " 0 R";
  QByteArray kids;
  for (qsizetype page = 0; page < count; ++page) {
    kids += (page > 0 ? " " : "") + QByteArray::number(3 + 2 * page) + " 0 R";
  }
  QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>",
  };
  for (qsizetype page = 0; page < count; ++page) {
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + QByteArray::number(4 + 2 * page) +
                   " 0 R /Resources << /Font << /F1 " + font + " >> >> >>";
    objects << "<< /Length " + QByteArray::number(contents[page].size()) + " >>\nstream\n" + contents[page] + "endstream";
  }
  objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  QByteArray out = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, because the cross-reference table must
    // point at its first byte.
    offsets << out.size();
    out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // A cross-reference entry must be exactly 20 bytes, hence the zero padding and the space before
  // the newline.
  for (const qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

QByteArray titleContent(const QString& title) { return "BT /F1 20 Tf 56 780 Td (" + pdfText(title) + ") Tj ET\n"; }
}  // namespace

QByteArray pdf(const QString& title, const QStringList& lines) {
  QByteArray content = titleContent(title);
  // Lines start 40 below the title and step down by 18, all on one page: the third sits at 704 and
  // the 42nd at 2, just above the bottom edge.
  int y = 740;
  for (const QString& line : lines) {
    content += "BT /F1 11 Tf 56 " + QByteArray::number(y) + " Td (" + pdfText(line) + ") Tj ET\n";
    y -= 18;
  }
  return pdfOf({content});
}

QByteArray pdfPages(const QStringList& titles) {
  QList<QByteArray> contents;
  for (const QString& title : titles) contents << titleContent(title);
  return pdfOf(contents);
}

}  // namespace DemoFiles
