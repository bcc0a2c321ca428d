// The Array constructor and prototype.
#include "engine/objects/library/js_array_lib.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/variable_list.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"

namespace {

// Gives script arrays their constructor, their isArray test and the methods on their prototype;
// JS_SetupArray builds these objects and links them into the runtime. The methods come in two
// styles: generic ones read "length" and index properties by name, so they work on other objects
// too, while sort, unshift, the searches and the callback methods need the element store of the
// current this. Script errors are state, not C++ exceptions: after a step that can run script
// code, a routine tests Threw or a result code, releases the Values it holds and returns.
constexpr uint32_t kMethodFlags = kPropConfigurable | kPropWritable;
// A joined text never grows past this many bytes (a RangeError "Invalid string length").
constexpr size_t kMaxJoinedText = size_t(1) << 28;

// GetArgInt32 of argument i (i below 2), undefined past the count: the error names argument i + 1.
int32_t ArgInt32(int argc, Value* args, int i) {
  // Passes the real argument array when it reaches index i; args may be null when the script gave
  // no arguments.
  if (i < argc && args) return GetArgInt32(args, i);
  Value missing[2] = {Value::MakeUndefined(), Value::MakeUndefined()};
  return GetArgInt32(missing, i);
}

Value Bool(bool b) { return Value{{.real = b ? 1.0 : 0.0}, 0, uint32_t(ValueKind::Bool)}; }

// Index names in decimal without sign.
struct IndexName {
  // Property operations take names as text, so element 12 is looked up as "12".
  explicit IndexName(uint64_t index) { std::snprintf(text, sizeof text, "%" PRIu64, index); }
  // The largest 64-bit index has 20 digits, so 24 bytes hold it with its terminator.
  char text[24];
};

// Throwing a script error returns normally to the C++ caller, so control goes on after it. Code
// that ignores this test would keep changing the object with an error pending.
bool Threw() { return JS_ExceptionUnwinding(); }

// "length" of o as the generic functions take it; false after a RangeError past the cap.
bool Length(QXObjectBase* o, int64_t* length) {
  Value v = Value::MakeUnset();
  if (o) JS_GetValue(o, &v, "length");
  // An object without the property, or a null object, goes through the conversion as undefined
  // instead of as an unset Value.
  if (v.Is(ValueKind::Unset)) v = Value::MakeUndefined();
  *length = GetArgUInt32(&v, 0);
  // The released Value may own a string or object, so it is dropped before either early return.
  JS_Release(&v);
  if (Threw()) return false;
  // A length past what an Array can hold would drive loops and texts without bound.
  if (*length > kJSMaxArrayElements) {
    JS_ThrowRangeError("Invalid array length");
    return false;
  }
  return true;
}

// The write is not strict, so the result tells whether an error is pending and not whether the
// length was taken.
bool SetLength(QXObjectBase* o, int64_t length) {
  const Value v = Value::MakeReal(double(length));
  JS_PutValue(o, &v, "length", false);
  return !Threw();
}

// Whether the property of index k exists: an Array's hole does not (a read of it gives undefined).
bool Has(QXObjectBase* o, int64_t k) {
  // Arrays are answered from their element store without building a name. With 3 slots of which
  // slot 1 is unset, indices 0 and 2 exist, and 1 and 3 do not.
  QXObjectBase* store = JS_HasClass(o, "Array") ? JS_ElementStore(o) : nullptr;
  if (store) return k < store->slot_count && !store->slots[k].Is(ValueKind::Unset);
  Value v = Value::MakeUnset();
  JS_GetProperty(o, &v, IndexName(k).text);
  const bool has = !v.Is(ValueKind::Unset);
  JS_Release(&v);
  return has;
}

// The old content of out is released first, so out must already be a valid Value, at least
// MakeUnset. A missing property comes back as undefined, which is why callers that care about
// holes ask Has as well.
void Get(QXObjectBase* o, int64_t k, Value* out) {
  JS_Release(out);
  JS_GetValue(o, out, IndexName(k).text);
  if (out->Is(ValueKind::Unset)) *out = Value::MakeUndefined();
}

// A write that is rejected quietly still returns true; false means an error is pending and the
// caller must stop.
bool Put(QXObjectBase* o, int64_t k, const Value* v) {
  JS_PutValue(o, v, IndexName(k).text, false);
  return !Threw();
}

// Unlike Put this passes the strict flag, and a pending error makes it return false, so the
// callers' loops end there.
bool Delete(QXObjectBase* o, int64_t k) {
  Value r = Value::MakeUnset();
  JS_DeleteProperty(o, &r, IndexName(k).text, true);
  JS_Release(&r);
  return !Threw();
}

// Moves the property of from to to, or deletes to when from is absent.
bool Move(QXObjectBase* o, int64_t from, int64_t to) {
  // Carrying the absence over keeps holes in place relative to their neighbours; writing undefined
  // instead would turn a hole into a real element.
  if (!Has(o, from)) return Delete(o, to);
  Value v = Value::MakeUnset();
  Get(o, from, &v);
  const bool ok = !Threw() && Put(o, to, &v);
  JS_Release(&v);
  return ok;
}

// Defines v (flags 7) at index n of a new Array.
void DefineAt(QXObjectBase* a, int64_t n, const Value* v) {
  // The attributes travel in the flags word of the descriptor Value, so a counted copy is made and
  // the caller's Value keeps its own flags.
  Value d = Value::MakeUnset();
  d.Assign(v);
  d.flags = kPropAttributes;
  JS_DefineOwnProperty(a, IndexName(n).text, &d, false);
  JS_Release(&d);
}

// result is released before it is overwritten, since it may still hold a counted value. A null
// self gives undefined.
void ReturnThis(Value& result, QXObjectBase* self) {
  JS_Release(&result);
  result = self ? JS_ObjectValue(self) : Value::MakeUndefined();
  if (self) result.flags = 0;
}

// The element store of this, or null after the TypeError "NoMessage".
QXObjectBase* StoreOfThis() {
  // Callers work on the slots directly, so they must return at once on null; the error is already
  // raised by then.
  QXObjectBase* store = JS_ElementStore(JS_CurrentThis());
  if (!store) JS_ThrowTypeError("NoMessage");
  return store;
}

// Appends text to out; false after the RangeError when the text would pass the cap.
bool Append(std::string* out, const char* text) {
  // The size is tested before the text is added, so out stays at or below the cap. A null text
  // counts as empty.
  const size_t n = text ? std::strlen(text) : 0;
  if (out->size() + n > kMaxJoinedText) {
    JS_ThrowRangeError("Invalid string length");
    return false;
  }
  out->append(text ? text : "", n);
  return true;
}

// ---- the prototype's functions ---------------------------------------------------------------

void F_ToString(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  Value join = Value::MakeUnset();
  // The join method is looked up on the object itself, so a script that replaces join also changes
  // what toString gives.
  if (self) JS_GetValue(self, &join, "join");
  if (Threw()) {
    JS_Release(&join);
    return;
  }
  if (JS_IsCallable(&join)) {
    JS_Release(&result);
    result = Value::MakeUndefined();
    JS_CallFunction(self, &result, join.obj, 0, nullptr);
  } else {
    // An object whose join cannot be called gets the general object text instead of an error.
    JS_Object_ToString(result, nullptr, nullptr, 0, nullptr);
  }
  JS_Release(&join);
}

void F_Join(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  // The comma stands when no argument is passed; an argument is converted to text once, before the
  // length is read.
  std::string separator = ",";
  if (argc > 0) {
    Value s = Value::MakeUnset();
    const int code = JS_ToString(&s, &args[0]);
    if (code == 0) {
      const char* t = Value_GetStringText(&s);
      separator = t ? t : "";
    }
    JS_Release(&s);
    // Code 2 means the conversion has already raised a script error, so raising another here would
    // replace it. Other nonzero codes have raised nothing yet and get the TypeError below.
    if (code == 2) return;
    if (code != 0) {
      JS_ThrowTypeError("Array.join : toString on seperator caused exception");
      return;
    }
  }
  int64_t len = 0;
  if (!Length(self, &len)) return;
  std::string out;
  bool previousAbsent = false;
  for (int64_t k = 0; k < len; ++k) {
    if (k > 0 && !previousAbsent && !Append(&out, separator.c_str())) return;
    previousAbsent = !Has(self, k);
    if (previousAbsent) continue;
    Value v = Value::MakeUnset();
    Get(self, k, &v);
    if (Threw()) {
      JS_Release(&v);
      return;
    }
    // Undefined and null add no text but keep their separators: 1, null, 2 joins to "1,,2".
    if (!v.Is(ValueKind::Undefined) && !v.Is(ValueKind::Null)) {
      Value s = Value::MakeUnset();
      const int code = JS_ToString(&s, &v);
      // The text belongs to s, so it is appended before s is released. Append raises its own
      // error, which is why the TypeError below is tied to code 1 alone.
      const bool appended = code == 0 && Append(&out, Value_GetStringText(&s));
      JS_Release(&s);
      JS_Release(&v);
      if (code == 1) JS_ThrowTypeError("Array.join : toString on element caused exception");
      if (!appended) return;
    }
    JS_Release(&v);
  }
  Value_SetString(&result, out.c_str());
}

void F_ToLocaleString(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  int64_t len = 0;
  if (!Length(self, &len)) return;
  std::string out;
  bool previousAbsent = false;
  for (int64_t k = 0; k < len; ++k) {
    if (k > 0 && !previousAbsent && !Append(&out, ",")) return;
    previousAbsent = !Has(self, k);
    if (previousAbsent) continue;
    Value v = Value::MakeUnset();
    Get(self, k, &v);
    if (Threw()) {
      JS_Release(&v);
      return;
    }
    if (v.Is(ValueKind::Undefined) || v.Is(ValueKind::Null)) continue;
    Value element = Value::MakeUndefined();
    // A primitive element is turned into an object first, so that its toLocaleString can be looked
    // up and called with that object as this.
    if (F_JS_ToObject(&element, &v) != 0 || !JS_AsObject(&element)) {
      JS_Release(&v);
      JS_Release(&element);
      // The conversion may fail with or without raising an error; a pending one is kept.
      if (!Threw()) JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
      return;
    }
    JS_Release(&v);
    Value fn = Value::MakeUnset();
    JS_GetValue(element.obj, &fn, "toLocaleString");
    bool ok = !Threw();
    // An element whose toLocaleString cannot be called adds no text and is not an error.
    if (ok && JS_IsCallable(&fn) && JS_AsObject(&fn)) {
      Value r = Value::MakeUndefined();
      ok = JS_CallFunction(element.obj, &r, fn.obj, 0, nullptr) != 2;
      if (ok) {
        // The text may belong to r, so it is copied into out before r is released.
        const char* text = GetArgString(&r, 0);
        ok = Append(&out, text);
      }
      JS_Release(&r);
    }
    JS_Release(&fn);
    JS_Release(&element);
    if (!ok) return;
  }
  Value_SetString(&result, out.c_str());
}

void F_Concat(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  Value made = Value::MakeUndefined();
  JS_NewArray(&made, 0, nullptr);
  QXObjectBase* target = JS_ElementStore(made.obj);
  int64_t n = 0;
  // Round -1 handles this and the later rounds the arguments, so the receiver goes through the
  // same steps and its elements come first.
  for (int i = -1; i < argc; ++i) {
    const Value selfValue = self ? JS_ObjectValue(self) : Value::MakeUndefined();
    const Value* item = i < 0 ? &selfValue : &args[i];
    QXObjectBase* o = JS_AsObject(item);
    if (o && JS_HasClass(o, "Array")) {
      QXObjectBase* store = JS_ElementStore(o);
      for (int32_t k = 0; store && k < store->slot_count; ++k) {
        if (store->slots[k].Is(ValueKind::Unset)) continue;
        // This is a plain copy that holds no reference of its own, so it is not released here.
        const Value element = store->slots[k];
        if (!JS_SetArrayElement(target, n++, &element)) {
          JS_Release(&made);
          return;
        }
      }
      continue;
    }
    Value s = Value::MakeUnset();
    const int code = JS_ToString(&s, item);
    if (code != 0) {
      JS_Release(&s);
      // The partly filled array is dropped on each failing path; result still has its earlier
      // value because it is replaced after the loop.
      JS_Release(&made);
      if (code == 1) JS_ThrowTypeError("Array.concat : toString on element caused exception");
      return;
    }
    const bool ok = JS_SetArrayElement(target, n++, &s);
    JS_Release(&s);
    if (!ok) {
      JS_Release(&made);
      return;
    }
  }
  JS_Release(&result);
  // The reference held by made moves into result, so made is not released afterwards.
  result = made;
}

void F_Pop(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  int64_t len = 0;
  if (!Length(self, &len)) return;
  JS_Release(&result);
  result = Value::MakeUndefined();
  if (len == 0) return;
  // The element is read before it is deleted. result holds a counted copy, so the value outlives
  // its slot.
  Get(self, len - 1, &result);
  if (Threw() || !Delete(self, len - 1)) return;
  SetLength(self, len - 1);
}

void F_Push(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  int64_t len = 0;
  if (!Length(self, &len)) return;
  for (int i = 0; i < argc; ++i)
    if (!Put(self, len++, &args[i])) return;
  // The length is written once, after the elements. Pushing two values onto length 3 writes
  // indices 3 and 4, then sets and returns 5.
  if (!SetLength(self, len)) return;
  JS_Release(&result);
  result = Value::MakeReal(double(len));
}

void F_Reverse(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  int64_t len = 0;
  if (!Length(self, &len)) return;
  // Each round swaps one pair from the outside in. With length 5 the pairs are 0 and 4, then 1 and
  // 3; index 2 stays where it is.
  for (int64_t lower = 0; lower < len / 2; ++lower) {
    const int64_t upper = len - lower - 1;
    Value lv = Value::MakeUnset(), uv = Value::MakeUnset();
    // Both values are copied before either index is written, since the first write would destroy
    // the value the second one needs.
    Get(self, lower, &lv);
    Get(self, upper, &uv);
    const bool hasLower = Has(self, lower), hasUpper = Has(self, upper);
    bool ok = !Threw();
    // When one side of the pair is absent the present value moves across and its old index is
    // deleted, so the hole changes sides. When both are absent nothing is done.
    if (ok && hasLower && hasUpper) ok = Put(self, lower, &uv) && Put(self, upper, &lv);
    else if (ok && hasLower) ok = Put(self, upper, &lv) && Delete(self, lower);
    else if (ok && hasUpper) ok = Put(self, lower, &uv) && Delete(self, upper);
    JS_Release(&lv);
    JS_Release(&uv);
    if (!ok) return;
  }
  ReturnThis(result, self);
}

void F_Shift(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  int64_t len = 0;
  if (!Length(self, &len)) return;
  JS_Release(&result);
  result = Value::MakeUndefined();
  if (len == 0) {
    SetLength(self, 0);
    return;
  }
  Get(self, 0, &result);
  if (Threw()) return;
  // Going upwards reads each element before the next round overwrites it. For a, hole, c: index 0
  // is deleted, c moves to 1, index 2 is deleted, and the length becomes 2.
  for (int64_t k = 1; k < len; ++k)
    if (!Move(self, k, k - 1)) return;
  if (!Delete(self, len - 1)) return;
  SetLength(self, len - 1);
}

// A start or end argument made relative to len.
int64_t Relative(int64_t value, int64_t len) {
  // A negative value counts from the end and stops at 0. With length 5, -2 gives 3, -9 gives 0 and
  // 8 gives 5, so the result lies between 0 and len.
  if (value < 0) return value + len > 0 ? value + len : 0;
  return value < len ? value : len;
}

// A new Array holding the elements present among the count indices from `from`, at 0 on (holes
// stay holes); false, with nothing made, when reading one threw.
bool CopyPresent(QXObjectBase* self, int64_t from, int64_t count, Value* made) {
  JS_NewArray(made, 0, nullptr);
  // A count of zero or less leaves the new array empty, so callers need not order their bounds
  // first.
  for (int64_t n = 0; n < count; ++n) {
    if (!Has(self, from + n)) continue;
    Value v = Value::MakeUnset();
    Get(self, from + n, &v);
    // The value is defined at n, its offset from the start, so skipped holes do not pull later
    // elements down.
    if (!Threw()) DefineAt(made->obj, n, &v);
    JS_Release(&v);
    if (Threw()) {
      JS_Release(made);
      return false;
    }
  }
  return true;
}

void F_Slice(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  int64_t len = 0;
  if (!Length(self, &len)) return;
  int64_t k = ArgInt32(argc, args, 0);
  int64_t end = argc < 2 ? len : ArgInt32(argc, args, 1);
  if (Threw()) return;
  k = Relative(k, len);
  end = Relative(end, len);
  Value made = Value::MakeUndefined();
  // For slice(3, 1) the count is -2, which gives an empty array.
  if (!CopyPresent(self, k, end - k, &made)) return;
  JS_Release(&result);
  result = made;
}

void F_Splice(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  int64_t len = 0;
  if (!Length(self, &len)) return;
  const int64_t start = Relative(ArgInt32(argc, args, 0), len);
  int64_t deleteCount = argc < 2 ? 0 : ArgInt32(argc, args, 1);
  if (Threw()) return;
  if (deleteCount < 0) deleteCount = 0;
  // After the clamps start + deleteCount is at most len, and the moves below depend on that. With
  // length 5 and start 3, a request for 10 becomes 2.
  if (deleteCount > len - start) deleteCount = len - start;
  const int64_t itemCount = argc > 2 ? argc - 2 : 0;
  Value made = Value::MakeUndefined();
  // The removed elements are copied out first, because the moves and writes below overwrite their
  // indices.
  if (!CopyPresent(self, start, deleteCount, &made)) return;
  bool ok = true;
  if (itemCount < deleteCount) {
    // The tail moves down, lowest index first, so no element is overwritten before it is read.
    // With length 5, start 1, 2 deleted and 1 inserted, 3 goes to 2 and 4 to 3; the next loop then
    // deletes index 4.
    for (int64_t k = start; ok && k < len - deleteCount; ++k) ok = Move(self, k + deleteCount, k + itemCount);
    for (int64_t k = len; ok && k > len - deleteCount + itemCount; --k) ok = Delete(self, k - 1);
  } else if (itemCount > deleteCount) {
    // The tail moves up, so the highest index goes first. With length 4, start 1, none deleted and
    // 2 inserted, 3 goes to 5, 2 to 4 and 1 to 3, which frees 1 and 2 for the new items.
    for (int64_t k = len - deleteCount; ok && k > start; --k) ok = Move(self, k + deleteCount - 1, k + itemCount - 1);
  }
  for (int64_t i = 0; ok && i < itemCount; ++i) ok = Put(self, start + i, &args[2 + i]);
  if (ok) ok = SetLength(self, len - deleteCount + itemCount);
  if (!ok) {
    JS_Release(&made);
    return;
  }
  JS_Release(&result);
  result = made;
}

void F_Sort(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  QXObjectBase* store = StoreOfThis();
  if (!store) return;
  JSSortComparison comparison = JS_DefaultCompare;
  const Value* context = nullptr;
  if (argc > 0) {
    // The argument is checked before any element is copied, so a bad comparison leaves the array
    // as it was.
    if (!JS_IsCallable(&args[0])) {
      JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
      return;
    }
    comparison = JS_UserCompare;
    context = &args[0];
  }
  // The comparisons may run script code that changes the array: they see it as it was, and the
  // sorted elements go back over what is there afterwards.
  std::vector<Value> elements(size_t(store->slot_count));
  for (int32_t i = 0; i < store->slot_count; ++i) {
    // The vector's Values are set to unset before Assign, so that Assign starts from a valid
    // Value.
    elements[i] = Value::MakeUnset();
    elements[i].Assign(&store->slots[i]);
    elements[i].flags = store->slots[i].flags;
  }
  const int code = JS_PartitionSort(elements.data(), 0, int64_t(elements.size()) - 1, context, comparison);
  // An error skips the copy back, so a half-sorted order does not reach the array.
  if (code == 0) {
    // Both sizes bound the loop, because a comparison may have shrunk or grown the store. If it
    // shrank, the surplus copies are released below; if it grew, the added slots are left alone.
    for (int32_t i = 0; i < store->slot_count && size_t(i) < elements.size(); ++i) {
      JS_Release(&store->slots[i]);
      store->slots[i] = elements[i];  // the copy's reference moves into the store
      elements[i] = Value::MakeUnset();
    }
  }
  // Moved copies were set to unset above, so this drops the references still held here, on success
  // and on error alike.
  for (Value& v : elements) JS_Release(&v);
  if (code == kJSSortThrew) return;
  if (code == kJSSortFailed) {
    JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    return;
  }
  ReturnThis(result, self);
}

void F_Unshift(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* store = StoreOfThis();
  if (!store) return;
  const int64_t count = store->slot_count;
  if (argc > 0) {
    // Room is reserved before the slots are addressed, and a failure leaves the array untouched.
    if (!JS_ReserveElements(store, count + argc)) return;
    // Slots shift from the top down so none is overwritten before it has moved. Putting 3 values
    // before x, y takes y from 1 to 4 and x from 0 to 3, which leaves 0 to 2 for the new values.
    for (int64_t i = count - 1; i >= 0; --i) {
      Value* to = &store->slots[i + argc];
      *to = store->slots[i];
      // An array owned by its element keeps its owner at the element's new address.
      if (to->Is(ValueKind::Array) && to->arr && to->arr->owner == &store->slots[i]) to->arr->owner = to;
      // The reference moved with the Value, so the old slot is marked unset without a release;
      // releasing it would free what the new slot holds.
      store->slots[i] = Value::MakeUnset();
    }
    store->slot_count = int32_t(count + argc);
    for (int i = 0; i < argc; ++i) {
      store->slots[i].Assign(&args[i]);
      store->slots[i].flags = args[i].flags;
    }
  }
  JS_Release(&result);
  result = Value::MakeReal(double(count + argc));
}

// ToInteger of a start argument, as a whole number within int64's range.
int64_t StartOf(const Value* v, int64_t fallback) {
  const double d = JS_ToInteger(v);
  // NaN is the one number unequal to itself, and the caller picks what it means: 0 for indexOf,
  // the last index for lastIndexOf.
  if (d != d) return fallback;
  // Converting a double outside int64's range is undefined in C++, so huge values and infinities
  // are pinned to the ends first.
  if (d > 9e18) return INT64_MAX;
  if (d < -9e18) return INT64_MIN;
  return int64_t(d);
}

void F_IndexOf(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* store = StoreOfThis();
  if (!store) return;
  JS_Release(&result);
  result = Value::MakeReal(-1);
  const int64_t count = store->slot_count;
  if (count == 0) return;
  // A borrowed copy of the argument; it takes no reference and is not released.
  const Value search = *JS_Arg(argc, args, 0);
  const int64_t from = argc > 1 ? StartOf(&args[1], 0) : 0;
  if (Threw() || from < 0 || from >= count) return;
  // The limit is read from the store on each round, not from count, since converting the start
  // argument may have run script code that shortened the array.
  for (int64_t i = from; i < store->slot_count; ++i)
    if (JS_StrictEquals(&store->slots[i], &search)) {
      result.real = double(i);
      return;
    }
}

void F_LastIndexOf(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* store = StoreOfThis();
  if (!store) return;
  JS_Release(&result);
  result = Value::MakeReal(-1);
  const int64_t count = store->slot_count;
  if (count == 0) return;
  const Value search = *JS_Arg(argc, args, 0);
  int64_t from = argc > 1 ? StartOf(&args[1], count - 1) : count - 1;
  if (Threw() || from < 0) return;
  // A start past the end is pulled back to the last element, so a start of 100 on 3 elements
  // searches from index 2.
  if (from > count - 1) from = count - 1;
  for (int64_t i = from; i >= 0; --i)
    if (i < store->slot_count && JS_StrictEquals(&store->slots[i], &search)) {
      result.real = double(i);
      return;
    }
}

// ---- the iteration functions -----------------------------------------------------------------

enum class Iteration { Every, Some, ForEach, Map, Filter, Reduce, ReduceRight };

// These names end up in the error texts of F_Iterate, so a new kind needs a case here as well as a
// row in the method table.
const char* IterationName(Iteration which) {
  switch (which) {
    case Iteration::Every: return "every";
    case Iteration::Some: return "some";
    case Iteration::ForEach: return "forEach";
    case Iteration::Map: return "map";
    case Iteration::Filter: return "filter";
    case Iteration::Reduce: return "reduce";
    case Iteration::ReduceRight: return "reduceRight";
  }
  return "";
}

// Element i of the store as a callback receives it (undefined past the store's end).
Value ElementAt(QXObjectBase* store, int64_t i) {
  // The copy is counted, so the caller must release it; it stays valid even if the callback
  // removes the element from the array.
  Value v = Value::MakeUndefined();
  if (i < store->slot_count) {
    v.Assign(&store->slots[i]);
    v.flags = 0;
  }
  return v;
}

// Indices past the end count as holes, which covers a callback that shortens the array during the
// loop.
bool HoleAt(QXObjectBase* store, int64_t i) { return i >= store->slot_count || store->slots[i].Is(ValueKind::Unset); }

// One body serves the seven callback methods; kWhich is fixed at compile time, so each instance
// keeps just its own branches.
template <Iteration kWhich>
void F_Iterate(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  QXObjectBase* store = StoreOfThis();
  if (!store) return;
  const std::string name = IterationName(kWhich);
  if (argc < 1 || !JS_IsCallable(&args[0])) {
    JS_ThrowTypeError(("Could not call comparison function from Array.prototype." + name).c_str());
    return;
  }
  QXObjectBase* callback = JS_AsObject(&args[0]);
  if (!callback) {
    JS_ThrowTypeError(("Type error occurred in function called by Array.prototype." + name).c_str());
    return;
  }
  constexpr bool kReduce = kWhich == Iteration::Reduce || kWhich == Iteration::ReduceRight;
  // A this argument that is not an object is passed on as null, and the reducing methods take
  // their second argument as the start value instead.
  QXObjectBase* receiver = !kReduce && argc > 1 ? JS_AsObject(&args[1]) : nullptr;
  // The count is taken once, so elements a callback appends are not visited.
  const int64_t count = store->slot_count;
  const Value arrayValue = JS_ObjectValue(self);

  if constexpr (kReduce) {
    constexpr bool kRight = kWhich == Iteration::ReduceRight;
    Value accumulator = Value::MakeUndefined();
    int64_t i = 0;
    if (argc >= 2) {
      accumulator.Assign(&args[1]);
      accumulator.flags = 0;
      i = kRight ? count - 1 : 0;
    } else {
      // Without an initial value an empty store has no first element to start from.
      if (count == 0) {
        JS_ThrowTypeError("NoMessage");
        return;
      }
      // The first element taken becomes the start value and is not passed to the callback as an
      // element. Summing 1, 2, 3 starts at 1 with i = 1 and goes to 3, then 6; reduceRight starts
      // at 3 with i = 1 and goes down.
      accumulator = ElementAt(store, kRight ? count - 1 : 0);
      i = kRight ? count - 2 : 1;
    }
    for (; kRight ? i >= 0 : i < count; i += kRight ? -1 : 1) {
      if (HoleAt(store, i)) continue;
      Value call[4] = {accumulator, ElementAt(store, i), Value::MakeReal(double(i)), arrayValue};
      Value r = Value::MakeUndefined();
      const int code = JS_CallFunction(nullptr, &r, callback, 4, call);
      // The old accumulator was lent to the call, so it is released after the call returns; r then
      // takes its place with its own reference.
      JS_Release(&call[1]);
      JS_Release(&accumulator);
      accumulator = r;
      if (code == 2) {
        JS_Release(&accumulator);
        return;
      }
    }
    if (accumulator.Is(ValueKind::Unset)) accumulator = Value::MakeUndefined();
    JS_Release(&result);
    result = accumulator;
    return;
  }

  Value made = Value::MakeUndefined();
  QXObjectBase* target = nullptr;
  if constexpr (kWhich == Iteration::Map || kWhich == Iteration::Filter) {
    JS_NewArray(&made, 0, nullptr);
    target = JS_ElementStore(made.obj);
  }
  // The answer for an array with no elements to visit: true for every, false for some.
  bool answer = kWhich == Iteration::Every;
  for (int64_t i = 0; i < count; ++i) {
    if (HoleAt(store, i)) {
      if constexpr (kWhich == Iteration::Map) {
        // The hole is written at the same index, so the mapped array keeps the positions and the
        // length of the source.
        const Value hole = Value::MakeUnset();
        JS_SetArrayElement(target, i, &hole);
      }
      continue;
    }
    Value call[3] = {ElementAt(store, i), Value::MakeReal(double(i)), arrayValue};
    Value r = Value::MakeUndefined();
    const int code = JS_CallFunction(receiver, &r, callback, 3, call);
    // Here r and made are owned by this routine, and so is the element copy in call[0]; the index
    // and the array Value hold no reference to give back.
    if (code == 2) {
      JS_Release(&call[0]);
      JS_Release(&r);
      JS_Release(&made);
      return;
    }
    bool stop = false;
    if constexpr (kWhich == Iteration::Every) {
      if (!JS_ToBoolean(&r)) answer = false, stop = true;
    } else if constexpr (kWhich == Iteration::Some) {
      if (JS_ToBoolean(&r)) answer = true, stop = true;
    } else if constexpr (kWhich == Iteration::Map) {
      JS_ArrayPutByName(made.obj, &r, IndexName(i).text);
    } else if constexpr (kWhich == Iteration::Filter) {
      // Kept elements go to the current end of the target, so the result has no gaps. The element
      // itself is stored, not the callback's answer.
      if (JS_ToBoolean(&r)) JS_SetArrayElement(target, target->slot_count, &call[0]);
    }
    JS_Release(&call[0]);
    JS_Release(&r);
    // Storing an element can raise an error too, so the state is tested again after the call
    // itself succeeded.
    if (Threw()) {
      JS_Release(&made);
      return;
    }
    if (stop) break;
  }
  JS_Release(&result);
  if constexpr (kWhich == Iteration::Every || kWhich == Iteration::Some) {
    result = Bool(answer);
  } else if constexpr (kWhich == Iteration::ForEach) {
    result = Value::MakeUndefined();
  } else {
    result = made;
  }
}

struct Method {
  const char* name;
  BuiltinHandler routine;
  int32_t length;
};

// JS_SetupArray walks this table to install the methods; the number is the length handed to
// JS_AddNative with each routine.
constexpr Method kPrototypeMethods[] = {
    {"toString", F_ToString, 0},
    {"toLocaleString", F_ToLocaleString, 0},
    {"concat", F_Concat, 1},
    {"join", F_Join, 0},
    {"pop", F_Pop, 0},
    {"push", F_Push, 1},
    {"reverse", F_Reverse, 0},
    {"shift", F_Shift, 0},
    {"slice", F_Slice, 2},
    {"sort", F_Sort, 1},
    {"splice", F_Splice, 2},
    {"unshift", F_Unshift, 1},
    {"indexOf", F_IndexOf, 1},
    {"lastIndexOf", F_LastIndexOf, 1},
    {"every", F_Iterate<Iteration::Every>, 1},
    {"some", F_Iterate<Iteration::Some>, 1},
    {"forEach", F_Iterate<Iteration::ForEach>, 1},
    {"map", F_Iterate<Iteration::Map>, 1},
    {"filter", F_Iterate<Iteration::Filter>, 1},
    {"reduce", F_Iterate<Iteration::Reduce>, 1},
    {"reduceRight", F_Iterate<Iteration::ReduceRight>, 1},
};

}  // namespace

// Translates JS_ToString's codes for the sort: 1 means no text could be made, 2 means a script
// error is already pending, and other values count as success.
int JS_SortErrorCode(int conversionResult) {
  return conversionResult == 1 ? kJSSortFailed : conversionResult == 2 ? kJSSortThrew : 0;
}

int JS_DefaultCompare(const Value*, const Value* a, const Value* b) {
  // Holes sort with undefined, last.
  const bool aUndefined = a->Is(ValueKind::Undefined) || a->Is(ValueKind::Unset);
  const bool bUndefined = b->Is(ValueKind::Undefined) || b->Is(ValueKind::Unset);
  // The sort passes the pivot as b and moves a forward on negative results alone, so answering 1
  // when both are undefined simply leaves a in place.
  if (aUndefined) return 1;
  if (bUndefined) return -1;
  Value sa = Value::MakeUnset(), sb = Value::MakeUnset();
  // The second conversion is skipped when the first fails, so no script code runs on behalf of b
  // with an error pending.
  int code = JS_SortErrorCode(JS_ToString(&sa, a));
  if (code == 0) code = JS_SortErrorCode(JS_ToString(&sb, b));
  int c = 0;
  if (code == 0) {
    const char* ta = Value_GetStringText(&sa);
    const char* tb = Value_GetStringText(&sb);
    // Elements compare as text byte by byte, so 10 sorts before 9. The sign is reduced to -1, 0 or
    // 1 because strcmp may return other sizes, which could be mistaken for an error code.
    c = std::strcmp(ta ? ta : "", tb ? tb : "");
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  JS_Release(&sa);
  JS_Release(&sb);
  return code != 0 ? code : c;
}

int JS_UserCompare(const Value* comparison, const Value* a, const Value* b) {
  QXObjectBase* fn = JS_AsObject(comparison);
  if (!fn) return kJSSortFailed;
  // Holes reach the script function as undefined, since an unset Value is not something a script
  // should receive.
  Value call[2] = {Value::MakeUndefined(), Value::MakeUndefined()};
  if (!a->Is(ValueKind::Unset)) call[0].Assign(a);
  if (!b->Is(ValueKind::Unset)) call[1].Assign(b);
  call[0].flags = call[1].flags = 0;
  Value r = Value::MakeUndefined();
  const int code = JS_CallFunction(nullptr, &r, fn, 2, call);
  JS_Release(&call[0]);
  JS_Release(&call[1]);
  int c = 0;
  if (code != 2) {
    // The result's number truncated: 0.5 counts as equal.
    double d = r.Is(ValueKind::Real) || r.Is(ValueKind::Bool) ? r.real
               : r.Is(ValueKind::Int32)                      ? double(r.i32)
               : r.Is(ValueKind::Int64)                      ? double(r.i64)
                                                             : 0.0;
    // NaN and results that are not numbers count as equal; 2.7 gives 1 and -3 gives -1.
    const int64_t t = d != d ? 0 : d >= 1 ? 1 : d <= -1 ? -1 : 0;
    c = t < 0 ? -1 : t > 0 ? 1 : 0;
  }
  JS_Release(&r);
  return code == 2 ? kJSSortThrew : c;
}

// Sorts the inclusive range in place and returns 0 or the comparison's error code. The order of
// equal elements is not kept, and after an error the elements are all still there but in a partly
// sorted order.
int JS_PartitionSort(Value* elements, int64_t low, int64_t high, const Value* context, JSSortComparison comparison) {
  // The ranges still to sort; the left part is taken before the right, as recursion would.
  std::vector<std::pair<int64_t, int64_t>> work;
  // An explicit stack replaces recursion, so uneven splits cannot exhaust the call stack. An empty
  // array arrives as 0 to -1 and is dropped by the lo >= hi test.
  work.emplace_back(low, high);
  while (!work.empty()) {
    const auto [lo, hi] = work.back();
    work.pop_back();
    if (lo >= hi) continue;
    // The middle element becomes the pivot and waits at lo, which avoids the worst splits on input
    // that is already sorted.
    std::swap(elements[(lo + hi) / 2], elements[lo]);
    int64_t j = lo;
    for (int64_t i = lo + 1; i <= hi; ++i) {
      const int c = comparison(context, &elements[i], &elements[lo]);
      // Errors share the int with the ordering, so they must be picked out before the sign is
      // used.
      if (c == kJSSortThrew || c == kJSSortFailed) return c;
      // Elements from lo + 1 to j are those less than the pivot. For 1, 3, 2 over the range 1 to 2
      // the pivot is 3; 2 is less, so j becomes 2 and the final swap gives 1, 2, 3.
      if (c < 0) std::swap(elements[++j], elements[i]);
    }
    std::swap(elements[lo], elements[j]);
    // The right part is pushed first so that the left part is popped first.
    work.emplace_back(j + 1, hi);
    work.emplace_back(lo, j - 1);
  }
  return 0;
}

void JS_ArrayConstructor(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  JS_Release(&result);
  result = Value::MakeUndefined();
  // A single argument is taken as the length and not as an element; no arguments, or two and more,
  // list the elements.
  if (argc == 1) {
    const uint32_t n = GetArgUInt32(args, 0);
    // The cap is tested while n is still unsigned, ahead of the cast to int32_t.
    if (n > kJSMaxArrayElements) {
      JS_ThrowRangeError("Invalid array length");
      return;
    }
    JS_NewArray(&result, int32_t(n), nullptr);
    return;
  }
  if (argc > kJSMaxArrayElements) {
    JS_ThrowRangeError("Invalid array length");
    return;
  }
  JS_NewArray(&result, argc, nullptr);
  QXObjectBase* store = JS_ElementStore(result.obj);
  for (int i = 0; i < argc; ++i) {
    // The new array was made with argc slots, so they can be filled directly, each with a counted
    // copy of its argument.
    store->slots[i].Assign(&args[i]);
    store->slots[i].flags = kPropConfigurable | kPropWritable;
  }
}

void JS_Array_IsArray(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // The object is picked out before result is released. Without an argument, or with one that is
  // not an object, the answer is false.
  QXObjectBase* o = argc > 0 && args ? JS_AsObject(&args[0]) : nullptr;
  JS_Release(&result);
  result = Bool(o && JS_HasClass(o, "Array"));
}

void JS_SetupArray() {
  ObjectRuntime& rt = JS_Runtime();
  Value pv = Value::MakeUndefined();
  JS_NewObject(&pv);
  QXObjectBase* proto = pv.obj;
  Value cls = Value::MakeUndefined();
  // This text differs from the "Array" that JS_HasClass is asked for in this code, so isArray
  // answers false for the prototype itself.
  Value_SetString(&cls, "[[Array]]");
  JS_SetOwn(proto, "[[Class]]", &cls, 0);
  JS_Release(&cls);
  // The object prototype must already be in the runtime state here, because the new prototype's
  // parent link is copied from it.
  const Value parent = JS_ObjectValue(rt.objectPrototype);
  JS_SetOwn(proto, "[[Prototype]]", &parent, 0);
  const Value one = Value::MakeReal(1);
  JS_SetOwn(proto, "[[Extensible]]", &one, 0);
  for (const Method& m : kPrototypeMethods) JS_AddNative(proto, m.name, m.routine, m.length, kMethodFlags);
  rt.arrayPrototype = proto;

  QXObjectBase* ctor = JS_MakeNativeFunction(JS_ArrayConstructor, 0);
  JS_AddNative(ctor, "isArray", JS_Array_IsArray, 0, 0);
  // The same routine serves a plain call and construction; the hook holds it as a pointer Value.
  const Value construct = Value::MakePointer(reinterpret_cast<void*>(&JS_ArrayConstructor));
  JS_SetOwn(ctor, "[[Construct]]", &construct, 0);
  const Value ctorValue = JS_ObjectValue(ctor);
  // Prototype and constructor refer to each other: this entry leads to the constructor, and the
  // constructor's slot 0 holds the prototype for the objects it constructs.
  JS_SetOwn(proto, "constructor", &ctorValue, 0);
  *ctor->SlotForWrite(0) = JS_ObjectValue(proto);
  JS_AddGlobalConstructor("Array", ctor);
}
