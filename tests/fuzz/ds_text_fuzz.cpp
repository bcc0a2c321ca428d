// libFuzzer target: any bytes as the text form of a data structure (the first byte picks the
// kind: stack, queue, list, priority queue, grid or map, legacy records or not). Nothing may
// crash, leak or allocate beyond what the text can hold; a refused text leaves the structure as
// it was. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus of written forms and ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/value.h"
#include "engine/data/ds_grid.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_priority.h"
#include "engine/data/ds_queue.h"
#include "engine/data/ds_stack.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

// Copies the written text, or an empty string when there is none, then frees the value so that the
// same Value can be written again by the next structure.
std::string TextOf(Value& written) {
  std::string text = Value_GetStringText(&written) ? Value_GetStringText(&written) : "";
  Value_Free(&written);
  return text;
}

std::vector<uint8_t> Tagged(uint8_t kind, const std::string& text) {
  std::vector<uint8_t> seed{kind};
  seed.insert(seed.end(), text.begin(), text.end());
  return seed;
}

std::vector<std::vector<uint8_t>> Seeds() {
  Value one = Value::MakeReal(1), word = Value::MakeUndefined();
  Value_SetString(&word, "word");
  Value array = Value::MakeUndefined();
  // The list seed holds this array, so list text with a nested array element is in the corpus.
  Value_SetArrayElement(&array, &word, kArrayRowStride + 1);
  std::vector<std::vector<uint8_t>> seeds;
  Value written = Value::MakeUndefined();
  {
    CDS_Stack stack;
    stack.Push(&one), stack.Push(&word);
    stack.WriteText(&written);
    seeds.push_back(Tagged(0, TextOf(written)));
  }
  {
    CDS_Queue queue;
    // Twenty enqueues and one dequeue, so the written queue has already had an element removed.
    for (int i = 0; i < 20; ++i) queue.Enqueue(&one);
    queue.Dequeue();
    queue.WriteText(&written);
    seeds.push_back(Tagged(1, TextOf(written)));
  }
  {
    CDS_List list;
    list.Add(&one), list.Add(&word), list.Add(&array);
    list.WriteText(&written);
    seeds.push_back(Tagged(2, TextOf(written)));
  }
  {
    CDS_Priority priority;
    priority.Add(&word, &one);
    priority.WriteText(&written);
    seeds.push_back(Tagged(3, TextOf(written)));
  }
  {
    CDS_Grid grid(2, 2);
    grid.SetCell(1, 1, &word);
    grid.WriteText(&written);
    seeds.push_back(Tagged(4, TextOf(written)));
  }
  {
    CDS_Map map;
    map.Add(&word, &one), map.Add(&one, &word);
    // The map is written through MapWriteText, which returns the text itself rather than filling a
    // Value.
    seeds.push_back(Tagged(5, MapWriteText(map)));
  }
  // Only the array and the word are freed; one is a real.
  Value_Free(&array);
  Value_Free(&word);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("ds_text", Seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The text is everything after the selector byte; ReadText gets c_str, so it stops at the first
  // zero byte.
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool legacy = (data[0] & 0x80) != 0;
  Value written = Value::MakeUndefined();
  // The kind and the legacy bit come from the same byte: 0x83 is 131, 131 % 6 is 5, so it selects
  // the map, whose reader takes no legacy flag.
  switch (data[0] % 6) {
    case 0: {
      CDS_Stack stack;
      if (stack.ReadText(text.c_str(), legacy)) stack.WriteText(&written);
      break;
    }
    case 1: {
      CDS_Queue queue;
      if (queue.ReadText(text.c_str(), legacy)) {
        queue.Dequeue();
        queue.WriteText(&written);
      }
      break;
    }
    case 2: {
      CDS_List list;
      if (list.ReadText(text.c_str(), legacy)) list.WriteText(&written);
      break;
    }
    case 3: {
      CDS_Priority priority;
      if (priority.ReadText(text.c_str(), legacy)) priority.WriteText(&written);
      break;
    }
    case 4: {
      // The grid starts at 1 x 1, so any larger size must come from the text.
      CDS_Grid grid(1, 1);
      if (grid.ReadText(text.c_str(), legacy)) grid.WriteText(&written);
      break;
    }
    default: {
      CDS_Map map;
      MapReadText(map, text.c_str());
      MapWriteText(map);
      break;
    }
  }
  // Written stays undefined when a read is refused, and the map branch never fills it.
  if (written.NeedsRelease()) Value_Free(&written);
  return 0;
}
