#include "core/utils/text_workbook.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/column_memory.h"

namespace {

constexpr int kMaxTextLength = 32767;  // Excel's longest cell text
constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Distinct texts and their indexes. Open addressing over one flat table and
// one arena of bytes: a large export looks up every cell, and a node-based
// map spends most of that time allocating and chasing pointers.
class TextIndex {
 public:
  // The index of text, and whether it was new.
  std::pair<uint32_t, bool> find(std::string_view text) {
    if ((_count + 1) * 2 > _slots.size()) _grow();
    const size_t hash = std::hash<std::string_view>{}(text);
    const auto tag = static_cast<uint32_t>(hash >> 32) | 1u;  // never 0: 0 marks a free slot
    for (size_t at = hash & _mask;; at = (at + 1) & _mask) {
      Slot& slot = _slots[at];
      if (slot.tag == 0) {
        slot = {tag, static_cast<uint32_t>(_count)};
        _starts.push_back(_arena.size());
        _arena.append(text);
        return {static_cast<uint32_t>(_count++), true};
      }
      if (slot.tag == tag && textAt(slot.index) == text) return {slot.index, false};
    }
  }
  size_t size() const { return _count; }

 private:
  struct Slot {
    uint32_t tag = 0;
    uint32_t index = 0;
  };
  std::string_view textAt(uint32_t index) const {
    const size_t start = _starts[index];
    const size_t end = index + 1 < _starts.size() ? _starts[index + 1] : _arena.size();
    return std::string_view(_arena).substr(start, end - start);
  }
  void _grow() {
    std::vector<Slot> old = std::exchange(_slots, std::vector<Slot>(std::max<size_t>(1024, _slots.size() * 2)));
    _mask = _slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.tag == 0) continue;
      size_t at = std::hash<std::string_view>{}(textAt(slot.index)) & _mask;
      while (_slots[at].tag != 0) at = (at + 1) & _mask;
      _slots[at] = slot;
    }
  }

  std::vector<Slot> _slots;
  size_t _mask = 0;
  size_t _count = 0;
  std::string _arena;
  std::vector<size_t> _starts;
};

// Text built up in blocks and deflated block by block. A sheet of 100,000
// rows is about 35 MB: grown as one string it was copied, and its fresh pages
// faulted in, about twice over, most of the time spent building it. Blocks are
// never copied, and each is one huge page where the system gives them.
class TextBlocks {
 public:
  void append(std::string_view text) {
    while (!text.empty()) {
      if (_blocks.empty() || _blocks.back().size() == _blocks.back().capacity()) {
        _blocks.emplace_back();
        _blocks.back().reserve(kBlockBytes);
      }
      Block& block = _blocks.back();
      const size_t room = std::min(text.size(), block.capacity() - block.size());
      block.insert(block.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(room));
      text.remove_prefix(room);
    }
  }
  TextBlocks& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  void appendTo(std::vector<std::string_view>& pieces) const {
    for (const Block& block : _blocks) pieces.emplace_back(block.data(), block.size());
  }

 private:
  using Block = std::vector<char, ColumnAllocator<char>>;
  static constexpr size_t kBlockBytes = size_t(2) << 20;
  std::vector<Block> _blocks;
};

void _appendNumber(std::string& out, uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Column letters (A, ..., Z, AA, ...) written at out; returns the end.
char* _writeColumnName(char* out, int column) {
  char letters[4];
  int count = 0;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) letters[count++] = static_cast<char>('A' + (n - 1) % 26);
  while (count > 0) *out++ = letters[--count];
  return out;
}

void _appendColumnName(std::string& out, int column) {
  char letters[4];
  out.append(letters, _writeColumnName(letters, column));
}

bool _isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether text at i reads as an escape a spreadsheet reader would decode: _xHHHH_.
bool _looksLikeEscape(std::string_view text, size_t i) {
  if (text.size() - i < 7 || text[i + 1] != 'x' || text[i + 6] != '_') return false;
  return _isHexDigit(text[i + 2]) && _isHexDigit(text[i + 3]) && _isHexDigit(text[i + 4]) && _isHexDigit(text[i + 5]);
}

// Text for element content. Control characters XML cannot carry are written
// the way spreadsheet readers decode them back (_xHHHH_); a literal text of
// that shape keeps its underscore escaped, or the reader would decode it.
void _appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '_':
        if (_looksLikeEscape(text, i)) {
          out += "_x005F_";
        } else {
          out.push_back(c);
        }
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
          out += "_x00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
          out.push_back('_');
        } else {
          out.push_back(c);
        }
      }
    }
  }
}

bool _isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// UTF-8 of text into out, without a temporary for the common all-ASCII cell.
void _toUtf8(const QString& text, std::string& out) {
  out.clear();
  const QChar* chars = text.constData();
  const qsizetype size = text.size();
  out.resize(static_cast<size_t>(size));
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t unit = chars[i].unicode();
    if (unit >= 0x80) {
      const QByteArray bytes = text.toUtf8();
      out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
      return;
    }
    out[static_cast<size_t>(i)] = static_cast<char>(unit);
  }
}

void _put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void _put32(std::string& out, uint32_t value) {
  _put16(out, value & 0xFFFF);
  _put16(out, value >> 16);
}

// One entry's bytes deflated, with what its headers record.
struct PackedEntry {
  bool ok = false;
  uint32_t crc = 0;
  uint64_t plainSize = 0;
  std::string data;
};

// Level 4 is the lowest that keeps the file within 10 % of what the general
// xlsx libraries write (7 % larger for 100,000 sessions; level 3 leaves it
// 15 % larger, level 1 29 %). It deflates about a quarter slower than level 1,
// a small part of a large export; level 5 would gain 6 % for as much again.
constexpr int kDeflateLevel = 4;

// Entries are given as pieces so that large parts need not be joined first.
PackedEntry _pack(const std::vector<std::string_view>& pieces) {
  PackedEntry entry;
  z_stream stream{};
  if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return entry;
  uint64_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  entry.data.reserve(static_cast<size_t>(deflateBound(&stream, static_cast<uLong>(std::min<uint64_t>(total, 1u << 30)))));
  uLong crc = crc32(0, nullptr, 0);
  char chunk[1 << 16];
  bool ok = true;
  // zlib counts in 32 bits: very large pieces go in slices.
  constexpr size_t kSlice = 1u << 30;
  for (size_t i = 0; ok && i <= pieces.size(); ++i) {
    const std::string_view piece = i < pieces.size() ? pieces[i] : std::string_view();
    // A null buffer would restart the checksum.
    if (!piece.empty()) crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
    size_t offset = 0;
    do {
      const size_t length = std::min(kSlice, piece.size() - offset);
      const bool last = i == pieces.size();
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data() + offset));
      stream.avail_in = static_cast<uInt>(length);
      offset += length;
      int result = Z_OK;
      do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        entry.data.append(chunk, sizeof chunk - stream.avail_out);
        if (result == Z_STREAM_ERROR) ok = false;
      } while (ok && (stream.avail_out == 0 || (last && result != Z_STREAM_END)));
    } while (ok && offset < piece.size());
  }
  deflateEnd(&stream);
  entry.ok = ok && total <= UINT32_MAX && entry.data.size() <= UINT32_MAX;
  entry.crc = static_cast<uint32_t>(crc);
  entry.plainSize = total;
  return entry;
}

// A zip archive of deflated entries. Sizes stay within the classic format's
// 4 GiB, far beyond any sheet Excel opens.
class ZipPackage {
 public:
  bool add(std::string_view name, const PackedEntry& entry) {
    constexpr uint32_t kDosDate = (1 << 5) | 1;  // 1980-01-01, so equal rows give equal files
    if (!entry.ok || _out.size() + entry.data.size() > UINT32_MAX) return false;
    const auto header = static_cast<uint32_t>(_out.size());
    const auto fields = [&](std::string& out) {
      _put16(out, 20);  // version needed
      _put16(out, 0);   // flags
      _put16(out, 8);   // deflated
      _put16(out, 0);   // time
      _put16(out, kDosDate);
      _put32(out, entry.crc);
      _put32(out, static_cast<uint32_t>(entry.data.size()));
      _put32(out, static_cast<uint32_t>(entry.plainSize));
      _put16(out, static_cast<uint32_t>(name.size()));
      _put16(out, 0);  // extra
    };
    _put32(_out, 0x04034b50);
    fields(_out);
    _out.append(name);
    _out.append(entry.data);

    _put32(_directory, 0x02014b50);
    _put16(_directory, 20);  // made by
    fields(_directory);
    _directory.append(6, '\0');  // comment, disk, internal attributes
    _put32(_directory, 0);        // external attributes
    _put32(_directory, header);
    _directory.append(name);
    ++_entries;
    return true;
  }

  QByteArray finish() {
    if (_out.size() + _directory.size() > UINT32_MAX) return {};
    const auto directoryAt = static_cast<uint32_t>(_out.size());
    _out += _directory;
    _put32(_out, 0x06054b50);
    _put16(_out, 0);
    _put16(_out, 0);
    _put16(_out, _entries);
    _put16(_out, _entries);
    _put32(_out, static_cast<uint32_t>(_directory.size()));
    _put32(_out, directoryAt);
    _put16(_out, 0);
    return QByteArray(_out.data(), static_cast<qsizetype>(_out.size()));
  }

 private:
  std::string _out;
  std::string _directory;
  uint32_t _entries = 0;
};

}  // namespace

struct TextWorkbook::State {
  std::string sheetName;
  TextBlocks rows;           // <row> elements
  TextBlocks stringItems;    // <si> elements, in index order
  TextIndex index;
  std::string scratch;
  std::string item;
  uint64_t cellCount = 0;
  int rowCount = 0;
  int widestRow = 0;
  bool withinLimits = true;

  uint32_t stringIndex(const QString& text) {
    _toUtf8(text, scratch);
    const auto [at, added] = index.find(scratch);
    if (!added) return at;
    const bool keepBlanks = !scratch.empty() && (_isBlank(scratch.front()) || _isBlank(scratch.back()));
    item = keepBlanks ? "<si><t xml:space=\"preserve\">" : "<si><t>";
    _appendEscaped(item, scratch);
    item += "</t></si>";
    stringItems += item;
    return at;
  }
};

TextWorkbook::TextWorkbook(QString sheetName) : _state(std::make_unique<State>()) {
  _appendEscaped(_state->sheetName, sheetName.toStdString());
}

TextWorkbook::~TextWorkbook() = default;

bool TextWorkbook::withinLimits() const { return _state->withinLimits; }

void TextWorkbook::appendRow(const QStringList& cells) {
  State& s = *_state;
  const int row = ++s.rowCount;
  if (row > kMaxRows || cells.size() > kMaxColumns) s.withinLimits = false;
  if (!s.withinLimits) return;
  s.widestRow = std::max(s.widestRow, static_cast<int>(cells.size()));
  // Each cell is put together in a small buffer and appended once: a large
  // export spends most of its time here.
  char rowDigits[12];
  const auto rowEnd = std::to_chars(rowDigits, rowDigits + sizeof rowDigits, row).ptr;
  const std::string_view rowText(rowDigits, static_cast<size_t>(rowEnd - rowDigits));
  s.rows += "<row r=\"";
  s.rows += rowText;
  s.rows += "\">";
  for (qsizetype column = 0; column < cells.size(); ++column) {
    const QString& text = cells.at(column);
    if (text.size() > kMaxTextLength) {
      s.withinLimits = false;
      return;
    }
    const uint32_t at = s.stringIndex(text);
    char cell[64];
    char* out = cell;
    const auto put = [&out](std::string_view part) {
      std::memcpy(out, part.data(), part.size());
      out += part.size();
    };
    put("<c r=\"");
    out = _writeColumnName(out, static_cast<int>(column));
    put(rowText);
    put("\" t=\"s\"><v>");
    out = std::to_chars(out, cell + sizeof cell, at).ptr;
    put("</v></c>");
    s.rows.append(std::string_view(cell, static_cast<size_t>(out - cell)));
    ++s.cellCount;
  }
  s.rows += "</row>";
}

QByteArray TextWorkbook::encode() const {
  const State& s = *_state;
  if (!s.withinLimits) return {};
  const std::string head(kXmlHead);
  const std::string main(kMainNamespace);
  const std::string relations(kRelationNamespace);
  const std::string packageRelations = "http://schemas.openxmlformats.org/package/2006/relationships";

  const std::string contentTypes =
      head +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
      "</Types>";
  const std::string rootRelations = head + "<Relationships xmlns=\"" + packageRelations +
                                    "\"><Relationship Id=\"rId1\" Type=\"" + relations +
                                    "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  const std::string workbook = head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + relations +
                               "\"><sheets><sheet name=\"" + s.sheetName +
                               "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string workbookRelations =
      head + "<Relationships xmlns=\"" + packageRelations + "\">" +
      "<Relationship Id=\"rId1\" Type=\"" + relations + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
      "<Relationship Id=\"rId2\" Type=\"" + relations + "/styles\" Target=\"styles.xml\"/>" +
      "<Relationship Id=\"rId3\" Type=\"" + relations + "/sharedStrings\" Target=\"sharedStrings.xml\"/>" +
      "</Relationships>";
  const std::string styles =
      head + "<styleSheet xmlns=\"" + main +
      "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "</styleSheet>";

  std::string dimension = "A1";
  if (s.rowCount > 0 && s.widestRow > 0) {
    dimension += ":";
    _appendColumnName(dimension, s.widestRow - 1);
    _appendNumber(dimension, static_cast<uint64_t>(s.rowCount));
  }
  const std::string sheetHead = head + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + relations +
                                "\"><dimension ref=\"" + dimension + "\"/><sheetData>";
  const std::string sheetTail =
      "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/></worksheet>";
  std::string stringsHead = head + "<sst xmlns=\"" + main + "\" count=\"";
  _appendNumber(stringsHead, s.cellCount);
  stringsHead += "\" uniqueCount=\"";
  _appendNumber(stringsHead, s.index.size());
  stringsHead += "\">";
  const std::string_view stringsTail = "</sst>";

  // The two large parts deflate side by side.
  std::vector<std::string_view> sheetPieces{sheetHead};
  s.rows.appendTo(sheetPieces);
  sheetPieces.emplace_back(sheetTail);
  std::vector<std::string_view> stringPieces{stringsHead};
  s.stringItems.appendTo(stringPieces);
  stringPieces.emplace_back(stringsTail);
  auto sheet = std::async(std::launch::async, [&] { return _pack(sheetPieces); });
  const PackedEntry strings = _pack(stringPieces);
  ZipPackage zip;
  const bool packed = zip.add("[Content_Types].xml", _pack({contentTypes})) &&
                      zip.add("_rels/.rels", _pack({rootRelations})) && zip.add("xl/workbook.xml", _pack({workbook})) &&
                      zip.add("xl/_rels/workbook.xml.rels", _pack({workbookRelations})) &&
                      zip.add("xl/styles.xml", _pack({styles})) && zip.add("xl/worksheets/sheet1.xml", sheet.get()) &&
                      zip.add("xl/sharedStrings.xml", strings);
  return packed ? zip.finish() : QByteArray();
}
