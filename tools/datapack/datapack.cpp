// Writes game data files field by field; labels and texts are fixed up when the layout is known.
#include "tools/datapack/datapack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace datapack {

namespace {

// Four tag characters and a 32-bit body size stand before a chunk's body, so Build starts each
// body this many bytes after the end of the one before.
constexpr uint32_t kChunkHeader = 8;

// Overwrites four bytes in place, lowest byte first whatever the host's byte order. It does not
// grow the vector, so at + 4 must already lie within it.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// Grows the vector first because PutU32 writes only into bytes that exist.
void AppendU32(std::vector<uint8_t>& bytes, uint32_t v) {
  bytes.resize(bytes.size() + 4);
  PutU32(bytes, bytes.size() - 4, v);
}

// Where a header of this format version keeps its room order (count, then the list).
struct RoomOrderPlace {
  int fromVersion;
  uint32_t offset;
};
// Rows run from the newest version down, and WriteHeader takes the first whose fromVersion is not
// above the header's. Version 9 passes the rows for 14 to 10 and stops at 8, giving 0x64. A new
// row must keep this order, and the row for 0 catches what is left.
constexpr RoomOrderPlace kRoomOrderPlaces[] = {{14, 0x80}, {13, 0x7C}, {12, 0x78}, {11, 0x70},
                                               {10, 0x68}, {8, 0x64},  {0, 0x24}};

// The older option layout: the word of each option number.
struct OldOptionWord {
  uint32_t offset;
  int option;
};
// The offsets left out belong to values that WriteOptions patches one by one, such as 0x14 and
// 0x20, or stay zero. Option 19 has no row, so that bit of the flags does not reach the old
// layout.
constexpr OldOptionWord kOldOptionWords[] = {
    {0x00, 0},  {0x04, 1},  {0x08, 2},  {0x0C, 3},  {0x10, 4},  {0x18, 5},  {0x1C, 6},  {0x24, 7},
    {0x34, 8},  {0x3C, 9},  {0x40, 10}, {0x44, 11}, {0x48, 12}, {0x4C, 13}, {0x50, 14}, {0x58, 15},
    {0x5C, 16}, {0x6C, 17}, {0x74, 18}, {0x7C, 20}, {0x80, 21}, {0x84, 22}, {0x88, 23}};

// An action record is 14 words; its ninth is the handler's code id.
constexpr size_t kActionWords = 14;
// Counted from zero, so the code id stands 32 bytes into the record.
constexpr size_t kCodeWord = 8;

// A table of entries: a count, then the offset of each entry.
std::vector<uint32_t> WriteOffsetTable(ChunkWriter& chunk, size_t count) {
  // The table is laid down with zero offsets, and the chunk positions of those words are returned
  // for SetOffset to fill once an entry's place is known. An entry the caller skips keeps its
  // zero, which is how absent resources hold their index without a record.
  chunk.U32(static_cast<uint32_t>(count));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < count; ++i) {
    // Size is read before the word is appended, so it is the position of the slot itself.
    slots.push_back(chunk.Size());
    chunk.U32(0);
  }
  return slots;
}

// Records {name offset, occurrence count, first occurrence}; the chains are linked with linkBits.
void WriteNameUse(GameDataWriter& out, ChunkWriter& chunk, const NameUse& use, bool withIds, int linkBits) {
  chunk.Text(use.name);
  // Two extra words stand between the name and the count, so records with ids are 20 bytes long
  // and those without are 12.
  if (withIds) chunk.S32(use.instanceKind).S32(use.variableId);
  chunk.U32(static_cast<uint32_t>(use.occurrences.size()));
  // A name with no uses has no first occurrence to point at, and front() on an empty vector would
  // be undefined.
  if (use.occurrences.empty()) chunk.U32(0);
  else chunk.Offset(use.occurrences.front());
  // This records fixups on the instructions themselves, in whatever chunk their labels name. The
  // record written here holds just the head of the chain.
  out.LinkOccurrences(use.occurrences, linkBits);
}

}  // namespace

// ChunkWriter -------------------------------------------------------------------

ChunkWriter& ChunkWriter::U8(uint8_t v) {
  body_.push_back(v);
  return *this;
}

// Low byte first, to match the order PutU32 uses for whole words.
ChunkWriter& ChunkWriter::U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }

ChunkWriter& ChunkWriter::U32(uint32_t v) {
  AppendU32(body_, v);
  return *this;
}

ChunkWriter& ChunkWriter::Bytes(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  body_.insert(body_.end(), p, p + size);
  return *this;
}

ChunkWriter& ChunkWriter::Zeros(size_t n) {
  body_.resize(body_.size() + n, 0);
  return *this;
}

// Grows the body and never shortens it: a position already passed leaves the chunk unchanged.
ChunkWriter& ChunkWriter::PadTo(uint32_t position) {
  if (position > body_.size()) body_.resize(position, 0);
  return *this;
}

ChunkWriter& ChunkWriter::Text(const std::string& text) {
  // The fixup must be recorded before the placeholder is appended, since Here() has to name the
  // word about to be written. The text's file position depends on the size of all chunks, so Build
  // fills it in.
  owner_->fixups_.push_back({Here(), GameDataWriter::Fixup::Text, owner_->PoolText(text), {}, 0});
  return U32(0);
}

ChunkWriter& ChunkWriter::Offset(Label target) {
  // As with Text, the label is taken ahead of the zero word. The target may lie in another chunk,
  // because Build turns labels into file positions after the layout is fixed.
  owner_->fixups_.push_back({Here(), GameDataWriter::Fixup::Offset, 0, target, 0});
  return U32(0);
}

void ChunkWriter::SetOffset(uint32_t position, Label target) {
  // Fills a word that was written earlier, usually a slot from WriteOffsetTable. Nothing is
  // appended, and a position outside the chunk shows up as an exception in Build, not here.
  owner_->fixups_.push_back({Label{index_, position}, GameDataWriter::Fixup::Offset, 0, target, 0});
}

void ChunkWriter::Truncate(uint32_t size) {
  if (size >= body_.size()) return;
  body_.resize(size);
  // Labels written into the part that went go with it.
  auto& fixups = owner_->fixups_;
  // A fixup goes when any byte of its word lies past the cut. Left in place, it would overwrite
  // whatever is appended there next or make Build throw. The test looks at where a fixup writes,
  // not at what it points to.
  std::erase_if(fixups, [&](const GameDataWriter::Fixup& f) { return f.at.chunk == index_ && f.at.position + 4 > size; });
}

void ChunkWriter::PatchU32(uint32_t position, uint32_t value) {
  // The whole word must already be in the body; patching never extends a chunk.
  if (position + 4 > body_.size()) throw std::out_of_range("datapack: patch past the end of a chunk");
  PutU32(body_, position, value);
}

// GameDataWriter ----------------------------------------------------------------

GameDataWriter::GameDataWriter() = default;

// Chunks appear in the file in the order they are added, and the index given here is what labels
// carry. Each writer is held by pointer, so a reference returned earlier stays valid when the
// vector grows.
ChunkWriter& GameDataWriter::AddChunk(const std::string& tag) {
  if (tag.size() != 4) throw std::invalid_argument("datapack: a chunk tag has four characters");
  chunks_.push_back(std::make_unique<ChunkWriter>(this, static_cast<int>(chunks_.size()), tag));
  return *chunks_.back();
}

// Equal texts share one entry, and an index stays good because entries are only appended. The
// search is linear, so the cost of adding a text grows with the number of distinct texts.
uint32_t GameDataWriter::PoolText(const std::string& text) {
  for (size_t i = 0; i < texts_.size(); ++i)
    if (texts_[i] == text) return static_cast<uint32_t>(i);
  texts_.push_back(text);
  return static_cast<uint32_t>(texts_.size() - 1);
}

// Each occurrence but the last gets a link to its successor, so three uses make two links. The
// last operand keeps the bits it had in the bytecode. Writing the bound as i + 1 keeps an empty
// list from wrapping below zero.
void GameDataWriter::LinkOccurrences(const std::vector<Label>& occurrences, int linkBits) {
  for (size_t i = 0; i + 1 < occurrences.size(); ++i)
    fixups_.push_back({occurrences[i], Fixup::Link, 0, occurrences[i + 1], linkBits});
}

// Works in three passes: measure the chunks and the pool, copy them into one image, then apply the
// fixups, which need the final positions. The chunks and fixups themselves are not changed.
std::vector<uint8_t> GameDataWriter::Build() {
  // The text pool: count, offsets, then each text after its length.
  std::vector<uint8_t> pool;
  // Text fixups use these positions, while the pool's own offset table points four bytes earlier,
  // at the length word.
  std::vector<uint32_t> textAt;  // position of each text's first byte in the pool body
  // Without texts the file gets no STRG chunk at all.
  if (!texts_.empty()) {
    AppendU32(pool, static_cast<uint32_t>(texts_.size()));
    // Room for the offset table is made before the texts, so that the pool's size gives true
    // positions while they are appended.
    pool.resize(pool.size() + 4 * texts_.size());
    for (size_t i = 0; i < texts_.size(); ++i) {
      // With "ab" as the first of two texts, the table ends at 12, so its length word is at 12 and
      // its first byte at 16. The next length word comes at 19: entries are packed without
      // alignment.
      PutU32(pool, 4 + 4 * i, static_cast<uint32_t>(pool.size()));  // made absolute below
      // The length leaves out the closing zero byte that is pushed after the text.
      AppendU32(pool, static_cast<uint32_t>(texts_[i].size()));
      textAt.push_back(static_cast<uint32_t>(pool.size()));
      pool.insert(pool.end(), texts_[i].begin(), texts_[i].end());
      pool.push_back(0);
    }
  }

  std::vector<uint32_t> bodyStart;
  // The first eight bytes are the FORM tag and its size, so the first chunk's body begins at 16.
  uint32_t offset = 8;
  for (const auto& chunk : chunks_) {
    bodyStart.push_back(offset + kChunkHeader);
    offset += kChunkHeader + chunk->Size();
  }
  // The pool follows the last chunk. With a single chunk of 20 bytes, its body runs from 16 to 36
  // and the pool body starts at 44.
  const uint32_t poolStart = offset + kChunkHeader;
  if (!texts_.empty()) offset += kChunkHeader + static_cast<uint32_t>(pool.size());

  std::vector<uint8_t> image;
  image.reserve(offset);
  image.insert(image.end(), {'F', 'O', 'R', 'M'});
  // The outer size does not count its own tag and size word.
  AppendU32(image, offset - 8);
  for (const auto& chunk : chunks_) {
    image.insert(image.end(), chunk->tag_.begin(), chunk->tag_.end());
    AppendU32(image, chunk->Size());
    image.insert(image.end(), chunk->body_.begin(), chunk->body_.end());
  }
  if (!texts_.empty()) {
    // Table entries held positions within the pool until now; adding poolStart makes them file
    // positions. This must come before the pool is copied into the image.
    for (size_t i = 0; i < texts_.size(); ++i) PutU32(pool, 4 + 4 * i, poolStart + GetU32(pool, 4 + 4 * i));
    image.insert(image.end(), {'S', 'T', 'R', 'G'});
    AppendU32(image, static_cast<uint32_t>(pool.size()));
    image.insert(image.end(), pool.begin(), pool.end());
  }

  // Turns a chunk and a position within it into a file position. A label that was never set has a
  // negative chunk and ends in the exception, as does an index past the last chunk.
  auto absolute = [&](Label label) {
    if (label.chunk < 0 || size_t(label.chunk) >= chunks_.size())
      throw std::out_of_range("datapack: a label names no chunk");
    return bodyStart[size_t(label.chunk)] + label.position;
  };
  for (const Fixup& fixup : fixups_) {
    // Calling absolute first also proves the chunk index valid, which the bounds test below relies
    // on when it indexes chunks_.
    const uint32_t at = absolute(fixup.at);
    // A link rewrites the operand word that follows the labelled instruction word.
    const uint32_t width = fixup.kind == Fixup::Link ? 8 : 4;
    if (fixup.at.position + width > chunks_[size_t(fixup.at.chunk)]->Size())
      throw std::out_of_range("datapack: a label lies outside its chunk");
    switch (fixup.kind) {
      case Fixup::Text:
        // Points at the first character, past the length word, so a reader can use the offset
        // directly as a zero-ended string.
        PutU32(image, at, poolStart + textAt[fixup.text]);
        break;
      case Fixup::Offset:
        PutU32(image, at, absolute(fixup.target));
        break;
      case Fixup::Link: {
        // The operand word follows the instruction's first word.
        const uint32_t operand = at + 4;
        // Measured from instruction to instruction, not from the operand. The subtraction is
        // unsigned, so a link backwards wraps and keeps its low bits under the mask.
        const uint32_t distance = absolute(fixup.target) - at;
        // Shifting a 32-bit value by 32 is undefined, so a full-width link gets its mask directly.
        const uint32_t mask = fixup.bits >= 32 ? 0xFFFFFFFFu : (1u << fixup.bits) - 1;
        // The bits above the link keep what the bytecode put there. With 28 bits, an operand of
        // 0xA0000000 and a next use 40 bytes on, the result is 0xA0000028.
        PutU32(image, operand, (GetU32(image, operand) & ~mask) | (distance & mask));
        break;
      }
    }
  }
  return image;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed whether or not the write was complete, because fclose stands first in the
  // condition. Its result counts too: buffered bytes may reach the disk only then, and a full disk
  // can show up here.
  return std::fclose(f) == 0 && ok;
}

// Chunks ------------------------------------------------------------------------

void WriteHeader(GameDataWriter& out, const Header& h, const char* tag) {
  // The newest header is written in full and then cut back to the length the format version
  // allows. The order and widths of the calls fix the offsets, so a field added in the middle
  // would move all that follow.
  ChunkWriter& c = out.AddChunk(tag);
  c.U8(h.debugByte).U8(h.formatVersion).U16(0).U32(0);
  c.Text(h.configName).S32(h.lastInstanceId).S32(h.lastTileId).S32(h.gameId);
  c.Bytes(h.guid.data(), h.guid.size());
  c.Text(h.gameName).U32(0).Zeros(12);
  c.S32(h.windowWidth).S32(h.windowHeight).U32(h.infoFlags).Zeros(28);
  if (h.displayName.empty()) c.None();
  else c.Text(h.displayName);
  c.U64(h.value68).U64(h.featureSet).S32(h.steamAppId).S32(h.value7C);

  uint32_t roomOrder = 0x80;
  for (const RoomOrderPlace& place : kRoomOrderPlaces)
    if (h.formatVersion >= place.fromVersion) {
      // The first match is the right one because the table is sorted downwards; going on would end
      // at the row for version 0.
      roomOrder = place.offset;
      break;
    }
  // Older headers keep the room order where later fields would stand: what lies beyond goes.
  c.Truncate(roomOrder);
  // The cut leaves the chunk ending at roomOrder, so the count lands there. Version 8 is cut at
  // 0x64, which drops the display name and all after it; version 10 is cut at 0x68 and keeps that
  // name.
  c.U32(static_cast<uint32_t>(h.roomOrder.size()));
  for (int32_t room : h.roomOrder) c.S32(room);
  // Every version names the game at 0x28: a short old header is padded so that offset exists.
  c.PadTo(0x2C);
}

void WriteOptions(GameDataWriter& out, const Options& o) {
  ChunkWriter& c = out.AddChunk("OPTN");
  if (o.newLayout) {
    // The first word tells the layouts apart: here its top bit is set, while in the old layout it
    // holds option 0 as 0 or 1.
    c.U32(0x80000000u).U32(o.layoutVersion).U64(o.flags).S32(o.scale).U32(o.windowColour);
    c.S32(o.colourDepthChoice).S32(o.resolutionChoice).S32(o.frequencyChoice).S32(o.number24).S32(o.number28);
    c.U32(0).U32(0).U32(o.textOffset).S32(o.zeroOrOne);
  } else {
    // The old layout is 35 words. All are zeroed first so that PatchU32 has words to write and the
    // offsets nobody patches read as zero.
    c.Zeros(0x8C);
    // Each flag bit becomes a whole word of 0 or 1. Flags of 0x21 have bits 0 and 5 set, so the
    // words at 0x00 and 0x18 become 1.
    for (const OldOptionWord& word : kOldOptionWords) c.PatchU32(word.offset, (o.flags >> word.option) & 1);
    c.PatchU32(0x14, uint32_t(o.scale));
    c.PatchU32(0x20, o.windowColour);
    c.PatchU32(0x28, uint32_t(o.colourDepthChoice));
    c.PatchU32(0x2C, uint32_t(o.resolutionChoice));
    c.PatchU32(0x30, uint32_t(o.frequencyChoice));
    c.PatchU32(0x38, uint32_t(o.number24));
    c.PatchU32(0x54, uint32_t(o.number28));
    c.PatchU32(0x68, o.textOffset);
    c.PatchU32(0x70, uint32_t(o.zeroOrOne));
  }
  // The constants follow either layout in the same form, a count and then pairs of name and value,
  // both as texts.
  c.U32(static_cast<uint32_t>(o.constants.size()));
  for (const auto& [name, value] : o.constants) c.Text(name).Text(value);
}

void WriteVariables(GameDataWriter& out, const Variables& v) {
  ChunkWriter& c = out.AddChunk("VARI");
  if (v.newForm) c.S32(v.globals).S32(v.instances).S32(v.locals);
  // The link width leaves the operand's top four bits untouched in the new form and the top three
  // in the old one. Changing it would damage those bits or cut long distances short.
  for (const NameUse& use : v.names) WriteNameUse(out, c, use, v.newForm, v.newForm ? 28 : 29);
}

void WriteFunctions(GameDataWriter& out, const Functions& f) {
  ChunkWriter& c = out.AddChunk("FUNC");
  // The old form has neither this count nor the tables after the records: it is just the records.
  if (f.newForm) c.U32(static_cast<uint32_t>(f.names.size()));
  // A function operand holds nothing besides the link, so all 32 bits are replaced.
  for (const NameUse& use : f.names) WriteNameUse(out, c, use, false, 32);
  if (!f.newForm) return;
  c.U32(static_cast<uint32_t>(f.localTables.size()));
  for (const LocalTable& table : f.localTables) {
    c.U32(static_cast<uint32_t>(table.locals.size())).Text(table.codeName);
    // The index is written beside each name, though it equals the position in the list.
    for (size_t i = 0; i < table.locals.size(); ++i) c.U32(static_cast<uint32_t>(i)).Text(table.locals[i]);
  }
}

// Returns one label for each entry, in entry order, naming the first byte of its bytecode. These
// are the base from which instruction labels can be formed for VARI and FUNC.
std::vector<Label> WriteCode(GameDataWriter& out, const std::vector<CodeEntry>& entries, bool newForm) {
  ChunkWriter& c = out.AddChunk("CODE");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, entries.size());
  std::vector<Label> code;
  std::vector<uint32_t> relativeFields;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CodeEntry& e = entries[i];
    c.SetOffset(slots[i], c.Here());
    c.Text(e.name).U32(static_cast<uint32_t>(e.bytecode.size()));
    if (newForm) {
      c.U16(e.locals).U16(e.arguments);
      // Remembers where the self-relative pointer stands. The zero after it stays as written.
      relativeFields.push_back(c.Size());
      c.S32(0).S32(0);
    } else {
      code.push_back(c.Here());
      c.Bytes(e.bytecode.data(), e.bytecode.size());
    }
  }
  // The newer form keeps the bytecode after the entries; each entry points at its own, counted
  // from the pointing field.
  for (size_t i = 0; newForm && i < entries.size(); ++i) {
    code.push_back(c.Here());
    // Both positions lie in the same chunk, so the difference holds wherever the chunk lands and
    // needs no fixup. A field at 100 with bytecode at 160 gets 60.
    c.PatchU32(relativeFields[i], c.Size() - relativeFields[i]);
    c.Bytes(entries[i].bytecode.data(), entries[i].bytecode.size());
  }
  return code;
}

// The labels come back in page order so that records in other chunks can point at an entry
// directly, not by index.
std::vector<Label> WriteTexturePages(GameDataWriter& out, const std::vector<TexturePage>& pages) {
  ChunkWriter& c = out.AddChunk("TPAG");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, pages.size());
  std::vector<Label> labels;
  for (size_t i = 0; i < pages.size(); ++i) {
    labels.push_back(c.Here());
    c.SetOffset(slots[i], c.Here());
    // The cast keeps the bit pattern, so negative values survive as two's complement.
    for (int16_t field : pages[i].fields) c.U16(static_cast<uint16_t>(field));
    c.U16(static_cast<uint16_t>(pages[i].page));
  }
  return labels;
}

void WriteTextures(GameDataWriter& out, const std::vector<Texture>& textures) {
  ChunkWriter& c = out.AddChunk("TXTR");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, textures.size());
  std::vector<uint32_t> dataFields;
  for (size_t i = 0; i < textures.size(); ++i) {
    c.SetOffset(slots[i], c.Here());
    c.U32(textures[i].flags);
    // The images come after all entries, so the position of each data word is kept until its image
    // is placed.
    dataFields.push_back(c.Size());
    c.U32(0);
  }
  for (size_t i = 0; i < textures.size(); ++i) {
    c.SetOffset(dataFields[i], c.Here());
    // Images stand back to back with no length and no padding; a reader must find the end from the
    // image data itself.
    c.Bytes(textures[i].image.data(), textures[i].image.size());
  }
}

void WriteObjects(GameDataWriter& out, const std::vector<Object>& objects, int formatVersion) {
  constexpr int kPhysicsVersion = 6;
  constexpr int kFrictionVersion = 9;
  ChunkWriter& c = out.AddChunk("OBJT");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, objects.size());
  // Copies the float's bits into a word; memcpy avoids the undefined behaviour of reading it
  // through an integer pointer.
  auto real = [&c](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    c.U32(bits);
  };
  for (size_t i = 0; i < objects.size(); ++i) {
    const Object& o = objects[i];
    // The slot stays zero and no bytes are written, so later objects keep their indices.
    if (!o.present) continue;
    c.SetOffset(slots[i], c.Here());
    if (o.name.empty()) c.None(); else c.Text(o.name);
    c.U32(o.spriteWord).U32(o.visible).U32(o.solid).S32(o.depth).U32(o.persistent).S32(o.parent).S32(o.mask);
    if (formatVersion >= kPhysicsVersion) {
      c.U32(o.usesPhysics).U32(o.sensor).S32(o.shapeKind);
      real(o.density);
      real(o.restitution);
      c.S32(o.collisionGroup);
      real(o.linearDamping);
      real(o.angularDamping);
      // The point count comes before the friction fields and the points after them, so from
      // version 9 on three more words separate the count from its data.
      c.U32(static_cast<uint32_t>(o.shapePoints.size()));
      if (formatVersion >= kFrictionVersion) {
        real(o.friction);
        c.U32(o.awake).U32(o.kinematic);
      }
      for (const auto& point : o.shapePoints) {
        real(point[0]);
        real(point[1]);
      }
    }
    // The twelve event lists, each {count, entry offsets}; entries {sub, action count, action
    // offsets}; actions after them.
    const std::vector<uint32_t> lists = WriteOffsetTable(c, o.events.size());
    // Tables are nested: the slots of one level are all laid down before the first entry of the
    // next. An event type without entries still gets an offset, to a table whose count is zero.
    for (size_t t = 0; t < o.events.size(); ++t) {
      c.SetOffset(lists[t], c.Here());
      const std::vector<uint32_t> entries = WriteOffsetTable(c, o.events[t].size());
      for (size_t e = 0; e < o.events[t].size(); ++e) {
        const ObjectEvent& event = o.events[t][e];
        c.SetOffset(entries[e], c.Here());
        c.S32(event.sub);
        // A negative count is taken as zero; cast to size_t unchecked, it would ask for an
        // enormous table.
        const std::vector<uint32_t> actions = WriteOffsetTable(c, size_t(std::max(event.actions, 0)));
        for (uint32_t action : actions) {
          c.SetOffset(action, c.Here());
          // All actions of an event carry the same code id, and the other thirteen words are zero.
          for (size_t w = 0; w < kActionWords; ++w) c.S32(w == kCodeWord ? event.codeId : 0);
        }
      }
    }
  }
}

void WriteScripts(GameDataWriter& out, const std::vector<Script>& scripts) {
  ChunkWriter& c = out.AddChunk("SCPT");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, scripts.size());
  for (size_t i = 0; i < scripts.size(); ++i) {
    const Script& s = scripts[i];
    if (!s.present) continue;
    c.SetOffset(slots[i], c.Here());
    c.Text(s.name);
    // One word serves two purposes: the code id, or the offset of the source text when there is
    // one.
    if (s.sourceText.empty()) c.S32(s.codeId); else c.Text(s.sourceText);
  }
}

void WriteExtensions(GameDataWriter& out, const std::vector<ExtensionPackage>& packages) {
  ChunkWriter& c = out.AddChunk("EXTN");
  // Packages, files and functions form three nested offset tables, and an absent entry at any
  // level keeps a zero slot.
  const std::vector<uint32_t> packageSlots = WriteOffsetTable(c, packages.size());
  for (size_t p = 0; p < packages.size(); ++p) {
    const ExtensionPackage& package = packages[p];
    if (!package.present) continue;
    c.SetOffset(packageSlots[p], c.Here());
    c.Text(package.name).Text(package.secondText).Text(package.thirdText);
    const std::vector<uint32_t> fileSlots = WriteOffsetTable(c, package.files.size());
    for (size_t f = 0; f < package.files.size(); ++f) {
      const ExtensionFile& file = package.files[f];
      if (!file.present) continue;
      c.SetOffset(fileSlots[f], c.Here());
      c.Text(file.fileName).Text(file.finalName).Text(file.initName).S32(file.kind);
      const std::vector<uint32_t> functionSlots = WriteOffsetTable(c, file.functions.size());
      for (size_t n = 0; n < file.functions.size(); ++n) {
        const ExtensionFunction& fn = file.functions[n];
        if (!fn.present) continue;
        c.SetOffset(functionSlots[n], c.Here());
        c.Text(fn.name).S32(fn.id).S32(fn.callKind).S32(fn.resultType).Text(fn.externalName);
        // A negative argumentCount means "as many as there are types": -1 with two types writes 2.
        // A count of zero or more is written as given, even when it differs from the number of
        // types that follow.
        c.S32(fn.argumentCount >= 0 ? fn.argumentCount : int32_t(fn.argumentTypes.size()));
        for (int32_t type : fn.argumentTypes) c.S32(type);
      }
    }
  }
}

void WriteTimeLines(GameDataWriter& out, const std::vector<TimeLine>& timelines) {
  ChunkWriter& c = out.AddChunk("TMLN");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, timelines.size());
  for (size_t i = 0; i < timelines.size(); ++i) {
    const TimeLine& t = timelines[i];
    if (!t.present) continue;
    c.SetOffset(slots[i], c.Here());
    c.Text(t.name);
    c.U32(static_cast<uint32_t>(t.moments.size()));
    std::vector<uint32_t> records;
    // The times and record offsets alternate in one list, so WriteOffsetTable does not fit here
    // and the offset positions are gathered by hand. Moments keep the order they were given in.
    for (const TimeLineMoment& m : t.moments) {
      c.S32(m.time);
      records.push_back(c.Size());
      c.U32(0);
    }
    for (size_t k = 0; k < t.moments.size(); ++k) {
      c.SetOffset(records[k], c.Here());
      // Action lists have the same form as those of object events, including the guard against a
      // negative count.
      const std::vector<uint32_t> actions = WriteOffsetTable(c, size_t(std::max(t.moments[k].actions, 0)));
      for (uint32_t action : actions) {
        c.SetOffset(action, c.Here());
        for (size_t w = 0; w < kActionWords; ++w) c.S32(w == kCodeWord ? t.moments[k].codeId : 0);
      }
    }
  }
}

namespace {

void WriteReal(ChunkWriter& c, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  c.U32(bits);
}

// Ten words shared by a room's own backgrounds and by background layers, so a change here alters
// both records.
void WriteBackgroundWords(ChunkWriter& c, const RoomBackground& b) {
  c.U32(b.visible).U32(b.foreground).S32(b.index).S32(b.x).S32(b.y).U32(b.tileHorizontally).U32(b.tileVertically);
  c.S32(b.hspeed).S32(b.vspeed).U32(b.stretch);
}

// A list of records: the count and offsets, then each record written by write.
template <class T, class Write>
void WriteRecordList(ChunkWriter& c, uint32_t listField, const std::vector<T>& records, Write write) {
  // Points the caller's field at the end of the chunk, where the list is about to begin. An empty
  // list still gets an offset, to a count of zero, so the field itself is not left at zero.
  c.SetOffset(listField, c.Here());
  const std::vector<uint32_t> slots = WriteOffsetTable(c, records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    c.SetOffset(slots[i], c.Here());
    write(records[i]);
  }
}

// Twelve words, used both for a room's own tiles and for the tiles of tile layers.
void WriteRoomTile(ChunkWriter& c, const RoomTile& t) {
  c.S32(t.x).S32(t.y).S32(t.background).S32(t.left).S32(t.top).S32(t.width).S32(t.height).S32(t.depth).S32(t.id);
  WriteReal(c, t.xscale);
  WriteReal(c, t.yscale);
  c.U32(t.colour);
}

}  // namespace

void WriteRooms(GameDataWriter& out, const std::vector<Room>& rooms, int formatVersion) {
  constexpr int kPhysicsVersion = 6;
  constexpr int kLayerRoomVersion = 2;
  ChunkWriter& c = out.AddChunk("ROOM");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, rooms.size());
  for (size_t i = 0; i < rooms.size(); ++i) {
    const Room& r = rooms[i];
    if (!r.present) continue;
    c.SetOffset(slots[i], c.Here());
    c.Text(r.name);
    if (r.caption.empty()) c.None(); else c.Text(r.caption);
    c.S32(r.width).S32(r.height).S32(r.speed).U32(r.persistent).U32(r.colour).U32(r.showColour).S32(r.creationCode);
    c.U16(r.flags).U16(static_cast<uint16_t>(r.version));
    // The four words reserved here receive the offsets of backgrounds, views, instances and tiles,
    // in that order, at lists, + 4, + 8 and + 12.
    const uint32_t lists = c.Size();
    c.Zeros(16);
    if (formatVersion >= kPhysicsVersion) {
      c.U32(r.physics).Zeros(16);
      WriteReal(c, r.gravityX);
      WriteReal(c, r.gravityY);
      WriteReal(c, r.pixelsToMetres);
    }
    // The position is taken whether or not the word is written, and is used only past the version
    // test further down, where the word exists.
    const uint32_t layerField = c.Size();
    if (r.version >= kLayerRoomVersion) c.U32(0);

    WriteRecordList(c, lists, r.backgrounds, [&](const RoomBackground& b) { WriteBackgroundWords(c, b); });
    WriteRecordList(c, lists + 4, r.views, [&](const RoomView& v) {
      c.U32(v.visible).S32(v.xview).S32(v.yview).S32(v.wview).S32(v.hview).S32(v.xport).S32(v.yport).S32(v.wport);
      c.S32(v.hport).S32(v.hborder).S32(v.vborder).S32(v.hspeed).S32(v.vspeed).S32(v.object);
    });
    WriteRecordList(c, lists + 8, r.instances, [&](const RoomInstance& n) {
      c.S32(n.x).S32(n.y).S32(n.object).S32(n.id).S32(n.creationCode);
      WriteReal(c, n.xscale);
      WriteReal(c, n.yscale);
      c.U32(n.colour);
      WriteReal(c, n.angle);
    });
    WriteRecordList(c, lists + 12, r.tiles, [&](const RoomTile& t) { WriteRoomTile(c, t); });
    if (r.version < kLayerRoomVersion) continue;
    // Holds the position of the tile-list word in each layer of kind 3. The lists themselves are
    // written once all layer records are done, so no tile data falls between the layers.
    std::vector<uint32_t> tileLists;
    WriteRecordList(c, layerField, r.layers, [&](const RoomLayer& l) {
      c.S32(l.id).S32(l.kind).S32(l.depthIndex);
      if (l.kind == 1) {
        WriteBackgroundWords(c, l.background);
        c.U32(l.colour);
      } else if (l.kind == 2) {
        c.U32(static_cast<uint32_t>(l.instances.size()));
        for (int32_t id : l.instances) c.S32(id);
      } else if (l.kind == 3) {
        tileLists.push_back(c.Size());
        c.U32(0);
      }
    });
    // Both passes go through the layers in the same order and act on kind 3 alone, so next picks
    // the matching field. Kinds 1, 3, 2, 3 give two fields, used by the second and fourth layer.
    // The two kind tests must stay the same.
    size_t next = 0;
    for (const RoomLayer& l : r.layers)
      if (l.kind == 3) WriteRecordList(c, tileLists[next++], l.tiles, [&](const RoomTile& t) { WriteRoomTile(c, t); });
  }
}

namespace {
// One 36-byte SOND entry; the two engines read the words at 4 and 28 differently.
void WriteSoundEntry(ChunkWriter& c, const std::string& name, int32_t kindOrFlags, const std::string& extension,
                     const std::string& fileName, uint32_t effects, float volume, float pan, int32_t groupOrPreload,
                     int32_t audioIndex) {
  // Nine words in a fixed order. Both sound writers come through here so that their entries cannot
  // drift apart in size.
  c.Text(name).S32(kindOrFlags).Text(extension);
  if (fileName.empty()) c.None(); else c.Text(fileName);
  c.U32(effects);
  WriteReal(c, volume);
  WriteReal(c, pan);
  c.S32(groupOrPreload).S32(audioIndex);
}
}  // namespace

void WriteSounds(GameDataWriter& out, const std::vector<Sound>& sounds) {
  ChunkWriter& c = out.AddChunk("SOND");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, sounds.size());
  for (size_t i = 0; i < sounds.size(); ++i) {
    const Sound& s = sounds[i];
    if (!s.present) continue;
    c.SetOffset(slots[i], c.Here());
    // Here the second word carries the flags and the eighth the group.
    WriteSoundEntry(c, s.name, s.flags, s.extension, s.fileName, s.effects, s.volume, s.pan, s.group, s.audioIndex);
  }
}

void WriteLegacySounds(GameDataWriter& out, const std::vector<LegacySound>& sounds) {
  ChunkWriter& c = out.AddChunk("SOND");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, sounds.size());
  for (size_t i = 0; i < sounds.size(); ++i) {
    const LegacySound& s = sounds[i];
    if (!s.present) continue;
    c.SetOffset(slots[i], c.Here());
    // The same words carry the kind and a preload mark of 1 or 0.
    WriteSoundEntry(c, s.name, s.kind, s.extension, s.fileName, s.effects, s.volume, s.pan, s.preload ? 1 : 0,
                    s.audioIndex);
  }
}

void WriteAudio(GameDataWriter& out, const std::vector<AudioFile>& files) {
  ChunkWriter& c = out.AddChunk("AUDO");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].present) continue;
    c.SetOffset(slots[i], c.Here());
    // The length stands right before the data and the next entry follows without padding, so
    // entries may start at odd positions.
    c.U32(static_cast<uint32_t>(files[i].bytes.size())).Bytes(files[i].bytes.data(), files[i].bytes.size());
  }
}

void WriteAudioGroups(GameDataWriter& out, const std::vector<std::string>& names) {
  ChunkWriter& c = out.AddChunk("AGRP");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, names.size());
  // Groups have no mark for absence, so all slots are filled.
  for (size_t i = 0; i < names.size(); ++i) {
    c.SetOffset(slots[i], c.Here());
    c.Text(names[i]);
  }
}

// Uses a writer of its own, so its offsets count from the start of this file. AUDO records hold no
// texts, so the result has no STRG chunk.
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<AudioFile>& files) {
  GameDataWriter out;
  WriteAudio(out, files);
  return out.Build();
}

// The body is copied as it stands and no fixups are made. Any file offsets inside it must already
// suit the place where the chunk lands.
void WriteRaw(GameDataWriter& out, const std::string& tag, const std::vector<uint8_t>& body) {
  out.AddChunk(tag).Bytes(body.data(), body.size());
}

std::vector<uint8_t> BuildDebugInfo(const DebugInfo& info) {
  GameDataWriter out;
  // Each table is a chunk holding a word count and the words. An empty table still produces its
  // chunk, with a count of zero.
  auto table = [&](const char* tag, const std::vector<uint32_t>& words) {
    ChunkWriter& c = out.AddChunk(tag);
    c.U32(static_cast<uint32_t>(words.size()));
    for (uint32_t w : words) c.U32(w);
  };
  table("DBGI", info.dbgi);
  table("SCPT", info.scpt);
  table("INST", info.inst);
  return out.Build();
}

namespace {

// A label, or 0 when it was never set.
void OptionalOffset(ChunkWriter& c, const Label& target) {
  // An unset label must not reach Offset, since Build would throw on its negative chunk.
  if (target.chunk < 0) c.None();
  else c.Offset(target);
}

// One mask of width x height bytes as rows of ceil(width / 8) bytes, first pixel in the top bit.
void WritePackedMask(ChunkWriter& c, const std::vector<uint8_t>& mask, int32_t width, int32_t height) {
  // Ten pixels need two bytes. The pixel at x = 9 falls in byte 1 as 0x80 >> 1, which is 0x40, and
  // the last six bits stay zero.
  const size_t rowBytes = (size_t(width) + 7) / 8;
  std::vector<uint8_t> row(rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    // The row buffer is reused, so bits of the line above would show through without this.
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = size_t(y) * size_t(width) + size_t(x);
      // A mask shorter than width x height counts as empty past its end instead of being read out
      // of bounds.
      if (at < mask.size() && mask[at]) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    }
    c.Bytes(row.data(), row.size());
  }
}

}  // namespace

// Appends to a chunk the caller has already opened; the offset table starts wherever that chunk
// ends. The overload below opens a fresh SPRT chunk for it.
void WriteSprites(ChunkWriter& c, const std::vector<Sprite>& sprites) {
  const std::vector<uint32_t> slots = WriteOffsetTable(c, sprites.size());
  for (size_t i = 0; i < sprites.size(); ++i) {
    const Sprite& s = sprites[i];
    if (!s.present) continue;
    c.SetOffset(slots[i], c.Here());
    c.Text(s.name).S32(s.width).S32(s.height);
    c.S32(s.bboxLeft).S32(s.bboxRight).S32(s.bboxBottom).S32(s.bboxTop);
    c.U32(s.transparent).U32(s.smooth).U32(s.preload).S32(s.bboxMode).U32(s.precise);
    c.S32(s.xOrigin).S32(s.yOrigin);
    if (s.kind == 1 || s.kind == 2) {
      // The -1 stands where an ordinary sprite has its frame count, which lets a reader tell the
      // two forms apart.
      c.S32(-1).U32(1).S32(s.kind).U32(7);
      if (s.kind == 1) {
        // The block goes in without a length, so its own contents must tell a reader where it
        // ends.
        c.Bytes(s.vectorData.data(), s.vectorData.size());
      } else {
        // All three sizes come first, because the blobs follow one another with no separators or
        // padding.
        c.U32(uint32_t(s.skeletonJson.size())).U32(uint32_t(s.atlasText.size())).U32(uint32_t(s.pageImage.size()));
        c.S32(s.pageWidth).S32(s.pageHeight);
        c.Bytes(s.skeletonJson.data(), s.skeletonJson.size()).Bytes(s.atlasText.data(), s.atlasText.size());
        c.Bytes(s.pageImage.data(), s.pageImage.size());
      }
    } else {
      c.S32(int32_t(s.frames.size()));
      for (const Label& frame : s.frames) OptionalOffset(c, frame);
      c.S32(int32_t(s.masks.size()));
      // The masks are packed by the sprite's own width and height, so their byte size is not
      // stored.
      for (const std::vector<uint8_t>& mask : s.masks) WritePackedMask(c, mask, s.width, s.height);
    }
    // Masks and embedded data can end anywhere, so the next sprite is moved up to a multiple of
    // four: a size of 13 becomes 16. The rounding counts from the start of the chunk body, not of
    // the file.
    c.PadTo((c.Size() + 3) & ~3u);
  }
}

void WriteSprites(GameDataWriter& out, const std::vector<Sprite>& sprites) {
  WriteSprites(out.AddChunk("SPRT"), sprites);
}

// As with sprites, this form writes into a chunk that is already open, and the overload below
// supplies a new one.
void WriteBackgrounds(ChunkWriter& c, const std::vector<Background>& backgrounds) {
  const std::vector<uint32_t> slots = WriteOffsetTable(c, backgrounds.size());
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    const Background& b = backgrounds[i];
    if (!b.present) continue;
    c.SetOffset(slots[i], c.Here());
    c.Text(b.name).U32(b.transparent).U32(b.smooth).U32(b.preload);
    OptionalOffset(c, b.page);
  }
}

void WriteBackgrounds(GameDataWriter& out, const std::vector<Background>& backgrounds) {
  WriteBackgrounds(out.AddChunk("BGND"), backgrounds);
}

void WritePaths(GameDataWriter& out, const std::vector<Path>& paths) {
  ChunkWriter& c = out.AddChunk("PATH");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const Path& p = paths[i];
    if (!p.present) continue;
    c.SetOffset(slots[i], c.Here());
    // The count is in points, and each point is three floats.
    c.Text(p.name).S32(p.kind).U32(p.closed).S32(p.precision).U32(uint32_t(p.points.size()));
    for (const std::array<float, 3>& point : p.points)
      for (float v : point) WriteReal(c, v);
  }
}

void WriteShaders(GameDataWriter& out, const std::vector<Shader>& shaders) {
  ChunkWriter& c = out.AddChunk("SHDR");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, shaders.size());
  for (size_t i = 0; i < shaders.size(); ++i) {
    const Shader& s = shaders[i];
    if (!s.present) continue;
    c.SetOffset(slots[i], c.Here());
    // The top bit marks the longer record and the low 31 bits hold the type, so a type that used
    // the top bit would lose it here.
    c.Text(s.name).U32((s.type & 0x7FFFFFFFu) | (s.extended ? 0x80000000u : 0u));
    // An empty source keeps its place through None, so the later sources do not move up.
    for (const std::string& source : s.sources)
      if (source.empty())
        c.None();
      else
        c.Text(source);
    c.U32(uint32_t(s.attributes.size()));
    for (const std::string& a : s.attributes) c.Text(a);
    if (!s.extended) continue;
    c.U32(s.version);
    // The zeroed space grows with the version: none for 0, 32 bytes for 1 and 48 from 2 on.
    if (s.version >= 1) c.Zeros(32);
    if (s.version >= 2) c.Zeros(16);
  }
}

std::array<uint16_t, 256> DefaultFontCodeTable() {
  std::array<uint16_t, 256> codes{};
  // Codes below 128 map to themselves and the upper half to 63, the ASCII question mark.
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = uint16_t(i < 128 ? i : 63);
  return codes;
}

void WriteFonts(GameDataWriter& out, const std::vector<Font>& fonts, const std::array<uint16_t, 256>& codes) {
  ChunkWriter& c = out.AddChunk("FONT");
  const std::vector<uint32_t> slots = WriteOffsetTable(c, fonts.size());
  for (size_t i = 0; i < fonts.size(); ++i) {
    const Font& f = fonts[i];
    if (!f.present) continue;
    c.SetOffset(slots[i], c.Here());
    c.Text(f.name).Text(f.displayName).S32(f.size).U32(f.bold).U32(f.italic);
    // Three values share a word: first in the low half, charset from bit 16 and antialias from bit
    // 24. First 32, charset 1 and antialias 2 give 0x02010020.
    c.U32(uint32_t(f.first) | uint32_t(f.charset) << 16 | uint32_t(f.antialias) << 24).S32(f.last);
    // Unlike a sprite frame, the page entry is not optional: an unset label here makes Build
    // throw.
    c.Offset(f.pageEntry);
    WriteReal(c, f.xScale);
    WriteReal(c, f.yScale);
    const std::vector<uint32_t> glyphSlots = WriteOffsetTable(c, f.glyphs.size());
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      const FontGlyph& glyph = f.glyphs[g];
      c.SetOffset(glyphSlots[g], c.Here());
      c.U16(glyph.character).U16(uint16_t(glyph.x)).U16(uint16_t(glyph.y)).U16(uint16_t(glyph.width));
      c.U16(uint16_t(glyph.height)).U16(uint16_t(glyph.shift)).U16(uint16_t(glyph.offset));
      // A glyph takes 16 bytes plus four for each kerning pair, so glyphs differ in length and
      // must be reached through their offsets.
      c.U16(uint16_t(glyph.kerning.size()));
      for (const auto& [other, amount] : glyph.kerning) c.U16(other).U16(uint16_t(amount));
    }
  }
  // The code table is written once, after the last font, and no offset points to it.
  for (uint16_t code : codes) c.U16(code);
}

}  // namespace datapack

// Vector blocks ---------------------------------------------------------------------------------

namespace datapack::vector {
namespace {

// Collects a vector block as a plain run of bytes. The block holds counts and sizes but no
// offsets, so it needs no fixups and can be copied anywhere.
struct Words {
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void S32(int32_t v) { U32(uint32_t(v)); }
  void F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    U32(bits);
  }
  // The argument is packed as alpha, red, green, blue from the top, and the bytes go out as red,
  // green, blue, alpha: 0x80FF2010 becomes FF 20 10 80.
  void Colour(uint32_t argb) {
    bytes.insert(bytes.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
  }
  void Raw(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  // Aligns to four bytes counted from the start of the block, not from where the block ends up in
  // a file.
  void Pad() {
    while (bytes.size() % 4) bytes.push_back(0);
  }
  void Floats(const std::vector<float>& v) {
    for (float f : v) F32(f);
  }
  void Indices(const std::vector<uint32_t>& v) {
    for (uint32_t i : v) U32(i);
  }
  void Matrix(const Matrix2x3& m) {
    for (float f : m) F32(f);
  }
};

}  // namespace

std::vector<uint8_t> Write(const Block& b) {
  Words w;
  // Version 4 without tables has a short head, a single zero word. Otherwise the top bit marks the
  // long head: version 5 with ten table bytes writes 0x8000000A and then 5.
  if (b.version == 4 && b.jpegTables.empty()) {
    w.U32(0);
  } else {
    w.U32(0x80000000u | uint32_t(b.jpegTables.size()));
    w.S32(b.version);
  }
  w.Raw(b.jpegTables);
  // The size in the head is the unpadded one, so a reader has to round up past the tables in the
  // same way.
  w.Pad();
  w.U32(uint32_t(b.items.size()));
  for (const Item& item : b.items) {
    w.S32(item.kind);
    w.S32(item.id);
    // Kinds 1 and 2 have a body; an item of another kind consists of its kind and id alone.
    if (item.kind == 1) {
      for (int k = 0; k < 4; ++k) w.F32(0);
      w.U32(uint32_t(item.subShapes.size()));
      for (const SubShape& s : item.subShapes) {
        // The three counts stand together ahead of the data, so fills, line colours and meshes
        // must follow in this same order.
        w.U32(uint32_t(s.fills.size()));
        w.U32(uint32_t(s.lineColours.size()));
        w.U32(uint32_t(s.meshes.size()));
        for (const Fill& f : s.fills) {
          w.S32(f.kind);
          // The length of a fill depends on its kind, so fills can only be read in sequence. A
          // kind outside 1 to 3 adds nothing after its kind word.
          if (f.kind == 1) {
            w.Colour(f.colour);
          } else if (f.kind == 2) {
            w.S32(f.gradientKind);
            w.Matrix(f.matrix);
            for (int k = 0; k < 3; ++k) w.U32(0);
            w.U32(uint32_t(f.stops.size()));
            for (const auto& [ratio, colour] : f.stops) {
              w.S32(ratio);
              w.Colour(colour);
            }
          } else if (f.kind == 3) {
            w.S32(f.bitmapFillKind);
            w.S32(f.bitmapId);
            w.Matrix(f.matrix);
            for (int k = 0; k < 3; ++k) w.U32(0);
          }
        }
        for (uint32_t c : s.lineColours) w.Colour(c);
        for (const Mesh& m : s.meshes) {
          w.S32(-1);
          w.S32(m.fill);
          w.S32(m.line);
          // Points are counted as pairs of floats and triangles as three indices, so eight floats
          // count as four points, while pairs is counted by element. The division drops a
          // remainder but the full vectors are written below, so an incomplete point or triangle
          // would shift all that follows.
          w.U32(uint32_t(m.fillPoints.size() / 2));
          w.U32(uint32_t(m.pairs.size()));
          w.U32(uint32_t(m.fillTriangles.size() / 3));
          w.U32(uint32_t(m.linePoints.size() / 2));
          w.U32(uint32_t(m.lineTriangles.size() / 3));
          // The later versions add their counts here and their data after the older arrays. Both
          // places must test the same versions, or counts and data no longer match.
          if (b.version >= 5) {
            w.U32(uint32_t(m.fillFringeEdges.size() / 2));
            w.U32(uint32_t(m.fillFringeOffsets.size() / 2));
          }
          if (b.version >= 6) {
            w.U32(uint32_t(m.lineFringeEdges.size() / 2));
            w.U32(uint32_t(m.lineFringeOffsets.size() / 2));
          }
          w.Floats(m.fillPoints);
          w.Indices(m.pairs);
          w.Indices(m.fillTriangles);
          w.Floats(m.linePoints);
          w.Indices(m.lineTriangles);
          if (b.version >= 5) {
            w.Indices(m.fillFringeEdges);
            w.Floats(m.fillFringeOffsets);
          }
          if (b.version >= 6) {
            w.Indices(m.lineFringeEdges);
            w.Floats(m.lineFringeOffsets);
          }
        }
      }
    } else if (item.kind == 2) {
      w.S32(item.format);
      w.S32(item.width);
      w.S32(item.height);
      w.U32(uint32_t(item.data.size()));
      w.U32(uint32_t(item.alpha.size()));
      w.U32(uint32_t(item.palette.size()));
      // The three blobs run on without gaps and are padded once at the end; their exact sizes
      // stand above.
      w.Raw(item.data);
      w.Raw(item.alpha);
      w.Raw(item.palette);
      w.Pad();
    }
  }
  w.U32(30);
  w.U32(uint32_t(b.frames.size()));
  for (float f : b.bounds) w.F32(f);
  // The masks themselves come after all frames, with one width and height for all of them.
  w.U32(uint32_t(b.maskRuns.size()));
  w.S32(b.maskWidth);
  w.S32(b.maskHeight);
  for (const Frame& f : b.frames) {
    // Frames vary in length with their object count, so they too have to be read in order.
    w.U32(uint32_t(f.objects.size()));
    for (float v : f.bounds) w.F32(v);
    for (const Object& o : f.objects) {
      w.S32(o.itemId);
      w.S32(o.itemIndex);
      w.S32(o.depth);
      w.S32(o.clipDepth);
      for (int32_t v : o.multiply) w.S32(v);
      for (int32_t v : o.add) w.S32(v);
      for (int k = 0; k < 4; ++k) w.F32(0);
      w.Matrix(o.matrix);
      for (int k = 0; k < 3; ++k) w.U32(0);
    }
  }
  for (const std::vector<uint8_t>& runs : b.maskRuns) {
    // The size is written before padding, so a mask of five bytes stores 5 and takes up eight.
    w.U32(uint32_t(runs.size()));
    w.Raw(runs);
    w.Pad();
  }
  return w.bytes;
}

// Packs a mask into one byte per run: the value in the top bit and the length less one in the low
// seven. Three zeros and then 130 ones become 0x02, 0xFF, 0x81. Runs carry on across row ends, as
// the width is not known here, and no pixels give no runs.
std::vector<uint8_t> MaskRuns(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> runs;
  for (size_t i = 0; i < pixels.size();) {
    // Any non-zero pixel counts as 1, so pixels of 3 and 255 side by side belong to the same run.
    const uint8_t value = pixels[i] ? 1 : 0;
    size_t n = 1;
    while (n < 128 && i + n < pixels.size() && (pixels[i + n] ? 1 : 0) == value) ++n;
    // A run is at least one pixel, so storing the length less one lets seven bits reach 128, which
    // is why the loop above stops there.
    runs.push_back(uint8_t(value << 7 | (n - 1)));
    i += n;
  }
  return runs;
}

}  // namespace datapack::vector
