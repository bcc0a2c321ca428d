// The Array constructor and prototype: tables of calls (this, arguments, result or error), each
// row marked ES5.1 where it behaves as the standard does, else as the runtime's own choice.
#include <algorithm>
#include <functional>
#include <random>

#include "tests/objects/js_library_support.h"

namespace js_array_lib_test {

using js_library_support::LibraryTest;
using Outcome = LibraryTest::Outcome;

// Runs the Array functions on arrays written as short texts and compares the printed outcome with
// an expected text. A row goes through Arr, which builds the array, then Method or CallFn, which
// makes the call and hands back result and error as texts; RunRows also prints the array
// afterwards, so unwanted changes show. The native callbacks report through globals: they append
// to g_log or read g_answer, g_expectedThis or g_target, so a test has to clear or set these
// before the call that uses them. Other tests read property flags and element stores, or call the
// sort's partition and comparison functions directly.
class ArrayLibTest : public LibraryTest {};

// ---- callbacks the rows hand in ------------------------------------------------------------------

std::string g_log;
// The one object SeeThis compares both its receiver and its third argument with. It has to be set
// before the call, and changing it changes what the logged words mean.
QXObjectBase* g_expectedThis = nullptr;

// Anything that is not a Real becomes NaN, so a hole or undefined handed to a callback stays
// visible: NaN + 2 is NaN in Sum, and NaN > 1 is false in AboveOne.
double Num(const Value& v) { return v.Is(ValueKind::Real) ? v.real : std::nan(""); }

// (element, index, array): logs element@index, answers whether the element is above 1.
void AboveOne(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // A "!" goes in when the callback does not get exactly three arguments. The expected logs
  // contain none, so a wrong argument count fails the comparison without a check of its own.
  g_log += LibraryTest::Show(args[0]) + "@" + LibraryTest::Show(args[1]) + (argc == 3 ? "" : "!") + " ";
  result = Value::MakeBool(Num(args[0]) > 1);
}
void Twice(Value& result, CInstance*, CInstance*, int, Value* args) { result = Value::MakeReal(Num(args[0]) * 2); }
// The receiver and the third argument as seen by the callback.
void SeeThis(Value& result, CInstance*, CInstance*, int, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  // Both words are measured against the same pointer: "null same" means no receiver and the
  // expected object as third argument, "this different" means the expected object came as the
  // receiver and something else as the array.
  g_log += std::string(self == g_expectedThis ? "this " : self ? "other " : "null ") +
           (JS_AsObject(&args[2]) == g_expectedThis ? "same" : "different") + " ";
  result = Value::MakeBool(true);
}
// (accumulator, element, index, array) -> accumulator + element, logged.
void Sum(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // The "!" covers two conditions at once: four arguments, and no current receiver while a reduce
  // callback runs.
  g_log += LibraryTest::Show(args[0]) + "+" + LibraryTest::Show(args[1]) + "@" + LibraryTest::Show(args[2]) +
           (argc == 4 && JS_CurrentThis() == nullptr ? "" : "!") + " ";
  result = Value::MakeReal(Num(args[0]) + Num(args[1]));
}
void Ascending(Value& result, CInstance*, CInstance*, int, Value* args) {
  g_log += LibraryTest::Show(args[0]) + LibraryTest::Show(args[1]) + " ";
  // The difference has the sign a comparison needs: 9 against 10 gives -1, so 9 goes first.
  result = Value::MakeReal(Num(args[0]) - Num(args[1]));
}
// Constant reads this when it is called, not when the function object is made. One function object
// can therefore give different answers, as SortTable does when it goes from -0.5 to -1.
double g_answer = 0;
void Constant(Value& result, CInstance*, CInstance*, int, Value*) { result = Value::MakeReal(g_answer); }
void Throws(Value&, CInstance*, CInstance*, int, Value*) { JS_ThrowTypeError("boom"); }
// toString and valueOf that give no primitive: the object does not convert.
void GivesObject(Value& result, CInstance*, CInstance*, int, Value*) { JS_NewObject(&result); }

// Conversion to text tries toString and, when that gives an object, valueOf. Both give a new
// object here, so the conversion runs out of choices and fails, which is how the tests reach the
// runtime's "toString ... caused exception" errors.
QXObjectBase* Unconvertible() {
  QXObjectBase* o = ObjectsTest::NewObject();
  const Value f = JS_ObjectValue(JS_NewNativeFunction(GivesObject, 0));
  JS_DefineOwnProperty(o, "toString", &f, false);
  JS_DefineOwnProperty(o, "valueOf", &f, false);
  return o;
}

// ---- set-up --------------------------------------------------------------------------------------

TEST_F(ArrayLibTest, PrototypeAndConstructorAsMade) {
  QXObjectBase* proto = JS_Runtime().arrayPrototype;
  // The prototype is no Array: its class is "[[Array]]" and it has no element store.
  Value cls = Value::MakeUnset();
  // The class is read as a plain own property, while JS_HasClass below asks whether the object
  // really is an Array. The prototype answers differently to the two, and IsArray relies on that.
  JS_GetOwnProperty(proto, &cls, "[[Class]]");
  EXPECT_EQ(Text(cls), "[[Array]]");
  JS_Release(&cls);
  EXPECT_FALSE(JS_HasClass(proto, "Array"));
  EXPECT_EQ(JS_ElementStore(proto), nullptr);
  EXPECT_EQ(JS_PrototypeOf(proto), JS_Runtime().objectPrototype);

  // Names with the argument count each function declares in its "length". join declares 0 where
  // ES5.1 has 1; the other counts agree with the standard.
  const std::vector<std::pair<std::string, int>> table = {
      {"toString", 0}, {"toLocaleString", 0}, {"concat", 1},  {"join", 0},        {"pop", 0},
      {"push", 1},     {"reverse", 0},        {"shift", 0},   {"slice", 2},       {"sort", 1},
      {"splice", 2},   {"unshift", 1},        {"indexOf", 1}, {"lastIndexOf", 1}, {"every", 1},
      {"some", 1},     {"forEach", 1},        {"map", 1},     {"filter", 1},      {"reduce", 1},
      {"reduceRight", 1}};
  for (const auto& [name, length] : table) {
    RVariable* entry = JS_FindOwnEntry(proto, name.c_str());
    // An assertion that ends the test, since the lines below read through the entry.
    ASSERT_NE(entry, nullptr) << name;
    // Configurable and writable but not enumerable, so for-in over an array does not list the
    // prototype's functions.
    EXPECT_EQ(entry->value.flags, kPropConfigurable | kPropWritable) << name;
    QXObjectBase* f = JS_AsObject(&entry->value);
    ASSERT_TRUE(JS_IsCallableObject(f)) << name;
    EXPECT_EQ(RealOf(f, "length"), length) << name;
  }
  // Nothing else that script code sees: the table's functions and "constructor".
  int visible = 0;
  for (auto it = proto->variables->Begin(); it.current; it.Next()) {
    const char* key = Value_GetStringText(&it.current->key);
    // Internal names such as "[[Class]]" live among the same variables as the script properties,
    // so they have to be left out of the count.
    if (!JS_IsInternalName(key)) ++visible;
  }
  // 21 functions and "constructor" make 22. A function added to the prototype but not to the table
  // fails here, so the two have to be changed together.
  EXPECT_EQ(visible, int(table.size()) + 1);

  QXObjectBase* ctor = ArrayConstructor();
  ASSERT_NE(ctor, nullptr);
  // No attribute at all: scripts cannot overwrite, delete or list it. ES5.1 would make it writable
  // and configurable.
  EXPECT_EQ(JS_FindOwnEntry(proto, "constructor")->value.flags, 0u);
  EXPECT_EQ(JS_AsObject(ctor->Slot(0)), proto) << "what new Array links to";
  EXPECT_EQ(ctor->Slot(0)->flags, 0u);
  EXPECT_NE(JS_FindOwnEntry(ctor, "[[Construct]]"), nullptr);
  RVariable* isArray = JS_FindOwnEntry(ctor, "isArray");
  ASSERT_NE(isArray, nullptr);
  EXPECT_EQ(isArray->value.flags, 0u);
  // Another declared count that differs from the standard, where isArray has a length of 1.
  EXPECT_EQ(RealOf(JS_AsObject(&isArray->value), "length"), 0);
}

TEST_F(ArrayLibTest, ArraysAsMade) {
  QXObjectBase* a = Arr("1,2");
  EXPECT_EQ(JS_PrototypeOf(a), JS_Runtime().arrayPrototype);
  // The companion in slot 0 points back at the array and links to the Object prototype.
  QXObjectBase* companion = JS_AsObject(a->Slot(0));
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(a->Slot(0)->flags, 0u);
  EXPECT_EQ(JS_AsObject(&JS_FindOwnEntry(companion, "constructor")->value), a);
  EXPECT_EQ(JS_FindOwnEntry(companion, "constructor")->value.flags, kPropConfigurable | kPropWritable);
  EXPECT_EQ(JS_PrototypeOf(companion), JS_Runtime().objectPrototype);
  // "length" is an accessor of two natives that both declare no argument.
  RVariable* length = JS_FindOwnEntry(a, "length");
  // The record check has to come first, because the loop below takes the two parts out of the
  // record's object.
  ASSERT_TRUE(JS_IsAccessorRecord(&length->value));
  EXPECT_EQ(length->value.flags, kPropConfigurable | kPropWritable);
  for (int part : {0, 1}) {
    // Each part is a value of kind Accessor whose obj is the native function itself, so the
    // function's own "length" is read from there.
    ASSERT_TRUE(length->value.obj->Slot(part)->Is(ValueKind::Accessor)) << part;
    EXPECT_EQ(RealOf(length->value.obj->Slot(part)->obj, "length"), 0) << part;
  }
}

// ---- the constructor -----------------------------------------------------------------------------

TEST_F(ArrayLibTest, ConstructorTable) {
  QXObjectBase* ctor = ArrayConstructor();
  // Result and error are independent columns. The undefined row expects both an empty array and an
  // error text, because the argument error is reported and the count is then taken as 0, while the
  // RangeError rows give undefined.
  const struct {
    std::vector<Value> args;
    const char* result;
    const char* error;  // a part of the error's text, "" for none
    const char* why;
  } rows[] = {
      {{Real(3)}, "[_,_,_]", "", "ES5.1: one number gives that many holes"},
      {{Real(1), Real(2)}, "[1,2]", "", "ES5.1"},
      {{}, "[]", "", "ES5.1"},
      {{Str("2")}, "[_,_]", "", "deviation: a single text is a count"},
      {{Real(2.7)}, "[_,_]", "", "deviation: truncated (ES5.1 throws RangeError)"},
      {{Real(-1)}, "u", "RangeError: Invalid array length", "mend: 4294967295 holes refused"},
      {{Real(16777217)}, "u", "RangeError: Invalid array length", "mend: past 16,777,216"},
      {{Real(4294967296.0)}, "[]", "", "deviation: the low 32 bits (ES5.1 RangeError)"},
      {{Real(std::nan(""))}, "[]", "", "deviation: NaN counts 0"},
      {{Value::MakeUndefined()}, "[]", "incorrect type (5) expecting a Number (QXGU32)",
       "deviation: the engine's argument error"},
  };
  for (const auto& row : rows) {
    // JS_Construct takes a writable argument array and the row is const, so it gets copies, which
    // are released at the end of the loop body.
    std::vector<Value> args = Copies(row.args);
    const Outcome called = CallFn(nullptr, ctor, row.args);
    Value made = Value::MakeUndefined();
    // Read after CallFn has run, so an error from the plain call is not taken for one from the
    // construction. LastError may still hold an older text, and a count that has grown is what
    // shows the text is new.
    const int before = Caught();
    JS_Construct(&made, ctor, int(args.size()), args.data());
    const std::string constructedError = Caught() > before ? LastError() : "";
    // Call and new alike.
    EXPECT_EQ(called.result, row.result) << row.why;
    EXPECT_EQ(Show(made), row.result) << row.why;
    // Error texts are matched by a part, as the engine's argument errors carry more around it. A
    // row without an error needs an exactly empty text, because searching for "" would match
    // anything.
    if (*row.error) {
      EXPECT_NE(called.error.find(row.error), std::string::npos) << row.why << ": " << called.error;
      EXPECT_NE(constructedError.find(row.error), std::string::npos) << row.why << ": " << constructedError;
    } else {
      EXPECT_EQ(called.error, "") << row.why;
      EXPECT_EQ(constructedError, "") << row.why;
    }
    JS_Release(&made);
    for (Value& v : args) JS_Release(&v);
  }
  // Elements written by the constructor carry 6, not 7: for-in passes them by.
  Value made = Value::MakeUndefined();
  Value two[] = {Real(1), Real(2)};
  JS_Construct(&made, ctor, 2, two);
  // The slot is read directly, since the printed form of an array does not show the flags.
  EXPECT_EQ(JS_ElementStore(made.obj)->slots[1].flags, kPropConfigurable | kPropWritable);
  JS_Release(&made);
}

TEST_F(ArrayLibTest, IsArray) {
  QXObjectBase* isArray = Member(ArrayConstructor(), "isArray");
  EXPECT_EQ(CallFn(nullptr, isArray, {Obj(Arr("1"))}).result, "t");
  EXPECT_EQ(CallFn(nullptr, isArray, {Obj(JS_Runtime().arrayPrototype)}).result, "f") << "the prototype is no Array";
  EXPECT_EQ(CallFn(nullptr, isArray, {Obj(NewObject())}).result, "f");
  EXPECT_EQ(CallFn(nullptr, isArray, {Real(1)}).result, "f");
  EXPECT_EQ(CallFn(nullptr, isArray, {}).result, "f");
}

// ---- the generic functions -----------------------------------------------------------------------

struct Row {
  // Elements are separated by commas: numbers and quoted texts as written, _ for a hole, u for
  // undefined, n for null, t for true. An empty text is an empty array.
  const char* array;  // this, as Arr() reads it
  std::vector<Value> args;
  // The printed result in the same notation, with brackets around an array and {obj} for another
  // object. Holes and undefined print differently, which the reverse and shift rows depend on.
  const char* result;
  // Also filled in for functions that must leave the array alone, such as join and slice, so a
  // change by accident fails the row.
  const char* after;  // this afterwards
  const char* why;
};

// Builds a new array for each row, so rows do not influence one another. The error text is printed
// with a failure but not compared, which is why cases about errors call Method directly.
void RunRows(const char* method, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    QXObjectBase* a = LibraryTest::Arr(row.array);
    const Outcome o = LibraryTest::Method(a, method, row.args);
    EXPECT_EQ(o.result, row.result) << method << " on [" << row.array << "]: " << row.why << " " << o.error;
    EXPECT_EQ(LibraryTest::ShowArray(a), row.after) << method << " on [" << row.array << "]: " << row.why;
  }
}

TEST_F(ArrayLibTest, JoinAndToString) {
  // A hole takes the separator after it along, an undefined element does not. For "_,_,1" both
  // holes drop theirs and leave '1', while "1,_" keeps the separator written after the 1 and gives
  // '1+'.
  RunRows("join", {
                      {"1,_,3", {}, "'1,3'", "[1,_,3]", "deviation: the separator after a hole is dropped"},
                      {"1,u,3", {}, "'1,,3'", "[1,u,3]", "ES5.1: undefined joins as empty"},
                      {"1,n,'x'", {Str("-")}, "'1--x'", "[1,n,'x']", "ES5.1"},
                      {"1,2", {Value::MakeUndefined()}, "'1undefined2'", "[1,2]", "deviation: an explicit undefined"},
                      {"", {}, "''", "[]", "ES5.1"},
                      {"_,_,1", {}, "'1'", "[_,_,1]", "deviation"},
                      {"1,_", {Str("+")}, "'1+'", "[1,_]", "the separator before a hole stays"},
                      {"t,0.5,-0", {}, "'true,0.5,0'", "[t,0.5,-0]", "ES5.1"},
                  });
  RunRows("toString", {{"1,2", {}, "'1,2'", "[1,2]", "ES5.1: join"}});

  // A separator or an element that does not convert.
  QXObjectBase* bad = Unconvertible();
  // The message is compared whole, so the runtime's spelling has to be matched letter for letter.
  EXPECT_EQ(Method(Arr("1,2"), "join", {Obj(bad)}).error,
            "TypeError: Array.join : toString on seperator caused exception");
  QXObjectBase* a = Arr("1");
  const Value bv = Obj(bad);
  // Index 1 is just past the single element, so the object is appended and join meets it after the
  // 1.
  JS_PutValue(a, &bv, "1", false);
  EXPECT_EQ(Method(a, "join").error, "TypeError: Array.join : toString on element caused exception");

  // toString of an object without a callable join: the Object text of its class.
  QXObjectBase* o = NewObject();
  // The plain object inherits no join from the Array prototype, so toString takes its fallback.
  EXPECT_EQ(Method(o, "toString").result, "'[object Object]'");
}

void LocaleText(Value& result, CInstance*, CInstance*, int, Value*) { Value_SetString(&result, "L"); }
void LocaleNumber(Value& result, CInstance*, CInstance*, int, Value*) { result = Value::MakeReal(3); }

// Takes any value, not just a function, so that a toLocaleString that cannot be called can be set
// up too.
QXObjectBase* WithLocale(const Value& f) {
  QXObjectBase* o = ObjectsTest::NewObject();
  JS_DefineOwnProperty(o, "toLocaleString", &f, false);
  return o;
}

TEST_F(ArrayLibTest, ToLocaleString) {
  const Value text = Obj(Fn(LocaleText));
  QXObjectBase* a = Arr("_,_,_,n,_");
  QXObjectBase* store = JS_ElementStore(a);
  const Value o1 = Obj(WithLocale(text)), o2 = Obj(WithLocale(text)), o3 = Obj(WithLocale(Real(5)));
  // The three objects fill the even places of "_,_,_,n,_", giving object, hole, object, null,
  // object. The text grows as "L,", nothing for the hole, "L,", then "," for the null, and nothing
  // for the last object, whose toLocaleString is 5: 'L,L,,' in all.
  JS_SetArrayElement(store, 0, &o1);
  JS_SetArrayElement(store, 2, &o2);
  JS_SetArrayElement(store, 4, &o3);
  // ES5.1 but for the hole's separator and an element whose toLocaleString is no function
  // (ES5.1 throws a TypeError): it appends nothing.
  EXPECT_EQ(Method(a, "toLocaleString"), (Outcome{"'L,L,,'", ""}));
  EXPECT_EQ(Method(Arr(""), "toLocaleString").result, "''");
  // Deviation: a result that is no text is the engine's argument error.
  QXObjectBase* b = Arr("1");
  const Value o4 = Obj(WithLocale(Obj(Fn(LocaleNumber))));
  JS_SetArrayElement(JS_ElementStore(b), 0, &o4);
  EXPECT_NE(Method(b, "toLocaleString").error.find("expecting a String (QXGS)"), std::string::npos);
}

TEST_F(ArrayLibTest, GenericFunctionsOverPlainObjects) {
  // ES5.1: an object with "length" and index properties.
  QXObjectBase* o = NewObject();
  // The calls below build on one another, so their order matters: 7,8 gains and loses a 9, is
  // reversed to 8,7, and shift then takes the 8 and moves the 7 down to index 0.
  Put(o, "length", 2);
  Put(o, "0", 7);
  Put(o, "1", 8);
  EXPECT_EQ(Method(o, "join", {Str("/")}).result, "'7/8'");
  EXPECT_EQ(Method(o, "push", {Real(9)}).result, "3");
  EXPECT_EQ(RealOf(o, "length"), 3);
  EXPECT_EQ(RealOf(o, "2"), 9);
  EXPECT_EQ(Method(o, "pop").result, "9");
  EXPECT_EQ(RealOf(o, "length"), 2);
  // The result is printed as {obj} because reverse returns the object it worked on, which is no
  // Array.
  EXPECT_EQ(Method(o, "reverse").result, "{obj}");
  EXPECT_EQ(RealOf(o, "0"), 8);
  EXPECT_EQ(Method(o, "shift").result, "8");
  EXPECT_EQ(RealOf(o, "0"), 7);
  EXPECT_EQ(RealOf(o, "length"), 1);
  // Deviation: no "length" is the engine's argument error, not 0.
  EXPECT_NE(Method(NewObject(), "pop").error.find("incorrect type (5) expecting a Number (QXGU32)"), std::string::npos);
  // Mend: a length past what an Array holds would drive the loops without bound.
  QXObjectBase* huge = NewObject();
  // The largest unsigned 32-bit number, so reading it as a length succeeds and the limit on the
  // length is what has to refuse it.
  Put(huge, "length", 4294967295.0);
  EXPECT_EQ(Method(huge, "join").error, "RangeError: Invalid array length");
}

TEST_F(ArrayLibTest, ConcatPopPushReverseShift) {
  QXObjectBase* three = Arr("3,_,4");
  RunRows("concat", {
                        {"1,2", {Obj(three), Real(5)}, "[1,2,3,4,'5']", "[1,2]", "deviation: holes dropped, others text"},
                        {"", {}, "[]", "[]", "ES5.1"},
                    });
  // An argument that is no array is not spread but turned into text, as the 5 above became '5'.
  // One that cannot become text therefore stops the whole call.
  EXPECT_EQ(Method(Arr("1"), "concat", {Obj(Unconvertible())}).error,
            "TypeError: Array.concat : toString on element caused exception");

  RunRows("pop", {
                     {"1,2", {}, "2", "[1]", "ES5.1"},
                     {"", {}, "u", "[]", "ES5.1"},
                     {"1,_", {}, "u", "[1]", "ES5.1"},
                 });
  RunRows("push", {
                      {"1", {Real(2), Str("x")}, "3", "[1,2,'x']", "ES5.1"},
                      {"", {}, "0", "[]", "ES5.1"},
                      {"_", {Real(1)}, "2", "[_,1]", "ES5.1"},
                  });
  // In "1,_,_,4,5" the ends swap first. Then 4 moves to index 1 and its old place at index 3 takes
  // the hole by deletion, which leaves undefined there. The middle index 2 is its own partner and
  // stays a hole.
  RunRows("reverse", {
                         {"1,2,3", {}, "[3,2,1]", "[3,2,1]", "ES5.1"},
                         {"1,2,3,4", {}, "[4,3,2,1]", "[4,3,2,1]", "ES5.1"},
                         {"1,_,_,4,5", {}, "[5,4,_,u,1]", "[5,4,_,u,1]",
                          "deletion of an element leaves undefined (an element store keeps its length)"},
                         {"", {}, "[]", "[]", "ES5.1"},
                     });
  // Elements move down one place at a time. In "1,_,3" the hole at index 1 should land on index 0,
  // so index 0 is deleted and reads undefined; then 3 moves to index 1 and the length drops to 2.
  RunRows("shift", {
                       {"1,2,3", {}, "1", "[2,3]", "ES5.1"},
                       {"", {}, "u", "[]", "ES5.1: an empty Array has length 0 written"},
                       {"1,_,3", {}, "1", "[u,3]", "the hole's target is deleted"},
                   });
}

TEST_F(ArrayLibTest, SliceAndSplice) {
  // Negative positions count from the end and are then held within the array: -2 of 5 starts at 3,
  // and -9 of 3 becomes 0. The two 32-bit extremes check that neither adding the length nor
  // comparing with it goes wrong at the limits.
  RunRows("slice", {
                       {"1,2,3,4,5", {Real(-2)}, "[4,5]", "[1,2,3,4,5]", "ES5.1"},
                       {"1,2,3,4,5", {Real(1), Real(3)}, "[2,3]", "[1,2,3,4,5]", "ES5.1"},
                       {"1,2,3", {Real(5)}, "[]", "[1,2,3]", "ES5.1"},
                       {"1,2,3", {Real(-9), Real(-1)}, "[1,2]", "[1,2,3]", "ES5.1"},
                       {"1,_,3", {Real(0)}, "[1,_,3]", "[1,_,3]", "ES5.1: holes stay holes"},
                       {"1,2", {Real(2147483647)}, "[]", "[1,2]", "ES5.1"},
                       {"1,2", {Real(-2147483648.0)}, "[1,2]", "[1,2]", "ES5.1"},
                   });
  EXPECT_NE(Method(Arr("1,2"), "slice", {Real(1), Value::MakeUndefined()}).error.find(
                "argument 2 incorrect type (5) expecting a Number (QXGI32)"),
            std::string::npos)
      << "deviation: an explicit undefined end is the engine's argument error";
  EXPECT_NE(Method(Arr("1,2"), "slice").error.find("argument 1 incorrect type (5) expecting a Number (QXGI32)"),
            std::string::npos)
      << "mend: a missing start reads undefined, not what lies past the arguments";

  // The start is resolved as in slice, and the delete count is held between 0 and what remains:
  // start -1 of 3 is index 2, so a count of 5 removes one element, and -4 removes none. With two
  // insertions and no removal, the 2 moves from index 1 to index 3.
  RunRows("splice", {
                        {"1,2,3", {Real(1)}, "[]", "[1,2,3]", "deviation: a missing delete count is 0"},
                        {"1,2,3,4", {Real(1), Real(2), Str("x")}, "[2,3]", "[1,'x',4]", "ES5.1"},
                        {"1,2", {Real(1), Real(0), Real(7), Real(8)}, "[]", "[1,7,8,2]", "ES5.1"},
                        {"1,2,3", {Real(-1), Real(5)}, "[3]", "[1,2]", "ES5.1"},
                        {"1,2,3", {Real(0), Real(-4)}, "[]", "[1,2,3]", "ES5.1"},
                        {"1,2,3", {Real(0), Real(3)}, "[1,2,3]", "[]", "ES5.1"},
                    });
}

// ---- sort ------------------------------------------------------------------------------------------

TEST_F(ArrayLibTest, SortTable) {
  // Without a comparison numbers are ordered as texts, so "10" comes before "9". Undefined and
  // holes are kept out of that order and go behind the rest.
  RunRows("sort", {
                      {"3,u,1", {}, "[1,3,u]", "[1,3,u]", "ES5.1: undefined last"},
                      {"10,9,1", {}, "[1,10,9]", "[1,10,9]", "ES5.1: by text"},
                      {"'b','a','c'", {}, "['a','b','c']", "['a','b','c']", "ES5.1"},
                      {"", {}, "[]", "[]", "ES5.1"},
                      {"2,_,1", {}, "[1,2,_]", "[1,2,_]", "holes with undefined, last"},
                  });
  QXObjectBase* ascending = Fn(Ascending, 2);
  RunRows("sort", {{"10,9,1,100", {Obj(ascending)}, "[1,9,10,100]", "[1,9,10,100]", "ES5.1"}});
  // -0.5 truncates to 0, so nothing counts as less: the order the partition leaves, unstable.
  g_answer = -0.5;
  // With a constant 0 the partition takes the middle 2 as pivot and moves it to the front, giving
  // 2,1,3. Nothing counts as less, so it stays there, and the rest 1,3 is left alone.
  QXObjectBase* constant = Fn(Constant, 2);
  RunRows("sort", {{"1,2,3", {Obj(constant)}, "[2,1,3]", "[2,1,3]", "deviation: 0.5 counts as 0, unstable"}});
  g_answer = -1;
  // The pivot 2 goes to the front, both others count as less, and the pivot ends last: 3,1,2. The
  // left part 3,1 is treated the same way and becomes 1,3, which gives 1,3,2.
  RunRows("sort", {{"1,2,3", {Obj(constant)}, "[1,3,2]", "[1,3,2]", "a constant -1: every element counts as less"}});

  // One element needs no comparison, so the error shows that the comparison function is checked
  // before any sorting.
  EXPECT_EQ(Method(Arr("1"), "sort", {Value::MakeUndefined()}).error,
            "TypeError: Could not call comparison function from Array.prototype.sort")
      << "deviation: an explicit undefined";
  EXPECT_EQ(Method(Arr("1"), "sort", {Real(1)}).error,
            "TypeError: Could not call comparison function from Array.prototype.sort");
  QXObjectBase* bad = Arr("1,2");
  const Value bv = Obj(Unconvertible());
  JS_PutValue(bad, &bv, "0", false);
  EXPECT_EQ(Method(bad, "sort").error,
            "TypeError: Could not convert array entry to string in call to Array.prototype.sort.");
  EXPECT_EQ(ShowArray(bad), "[{obj},2]") << "a failed sort leaves the elements as they were";
}

// The comparisons of the Part's recursive partition sort, one after the other.
void RecursiveReference(std::vector<int>& v, int64_t low, int64_t high, std::vector<std::pair<int, int>>* seen) {
  if (low >= high) return;
  // The middle element is the pivot and waits at low while the rest is partitioned. Another choice
  // of pivot would change the pairs compared.
  std::swap(v[(low + high) / 2], v[low]);
  int64_t j = low;
  for (int64_t i = low + 1; i <= high; ++i) {
    // The element comes first and the pivot second, noted before any swap, because the pairs are
    // matched with the arguments LoggingCompare receives.
    seen->emplace_back(v[i], v[low]);
    // Places low+1 to j hold what is less than the pivot; those after j up to i-1 hold the rest.
    // An equal element stays in the right part.
    if (v[i] < v[low]) std::swap(v[++j], v[i]);
  }
  // Puts the pivot at its final place j, so neither part below includes it and both are smaller
  // than the whole, which makes the recursion end.
  std::swap(v[low], v[j]);
  RecursiveReference(v, low, j - 1, seen);
  RecursiveReference(v, j + 1, high, seen);
}

std::vector<std::pair<int, int>> g_compared;
// The first parameter is where JS_UserCompare finds its comparison function; the sort here passes
// null for it and it is ignored.
int LoggingCompare(const Value*, const Value* a, const Value* b) {
  g_compared.emplace_back(int(a->real), int(b->real));
  return a->real < b->real ? -1 : a->real > b->real ? 1 : 0;
}

// Mend: the work stack keeps the recursion's order of comparisons, left part first.
TEST_F(ArrayLibTest, PartitionSortKeepsTheRecursiveOrder) {
  // A fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937 random(2101988);
  for (int n : {0, 1, 2, 7, 64, 500}) {
    std::vector<int> ints(static_cast<size_t>(n));
    // Just 40 different values, so the 500 numbers hold many duplicates and the handling of equal
    // elements is tested along with the order.
    for (int& i : ints) i = int(random() % 40);
    std::vector<Value> values;
    for (int i : ints) values.push_back(Value::MakeReal(i));
    std::vector<std::pair<int, int>> expected;
    std::vector<int> sorted = ints;
    RecursiveReference(sorted, 0, n - 1, &expected);
    g_compared.clear();
    // For n = 0 the upper bound is -1, below the lower one, and the sort has to return without
    // reading an element.
    EXPECT_EQ(JS_PartitionSort(values.data(), 0, n - 1, nullptr, LoggingCompare), 0);
    // The order of comparisons is checked as well as the result, since a script's comparison
    // function can observe it.
    EXPECT_EQ(g_compared, expected) << n;
    for (int i = 0; i < n; ++i) EXPECT_EQ(values[i].real, sorted[i]) << n;
  }
  // Equal elements leave every left part empty: many thousands of levels, no deeper stack.
  std::vector<Value> same(20000, Value::MakeReal(1));
  g_compared.clear();
  // With all equal, a partition step takes away just its pivot, so 20,000 elements need 19,999
  // steps and about 200 million comparisons. A recursive sort would go one call deeper for each
  // step.
  EXPECT_EQ(JS_PartitionSort(same.data(), 0, int64_t(same.size()) - 1, nullptr,
                             [](const Value*, const Value*, const Value*) { return 0; }),
            0);
  // An error code stops the sort at once.
  std::vector<Value> two = {Value::MakeReal(1), Value::MakeReal(2), Value::MakeReal(3)};
  int calls = 0;
  // The sort takes a plain function pointer, and a lambda converts to one if it captures nothing.
  // The local count is therefore reached through a static pointer, set just before the call.
  static int* counter;
  counter = &calls;
  EXPECT_EQ(JS_PartitionSort(two.data(), 0, 2, nullptr,
                             [](const Value*, const Value*, const Value*) {
                               ++*counter;
                               return kJSSortThrew;
                             }),
            kJSSortThrew);
  // Three elements need two comparisons for the first partition alone, so a count of 1 shows that
  // even the running partition was left.
  EXPECT_EQ(calls, 1);
}

TEST_F(ArrayLibTest, Comparisons) {
  const Value u = Value::MakeUndefined(), one = Real(1), ten = Real(10), nine = Real(9);
  // Undefined sorts behind any value without being turned into text, whichever side it is on.
  EXPECT_EQ(JS_DefaultCompare(nullptr, &u, &one), 1);
  EXPECT_EQ(JS_DefaultCompare(nullptr, &one, &u), -1);
  EXPECT_EQ(JS_DefaultCompare(nullptr, &ten, &nine), -1) << "by text";
  EXPECT_EQ(JS_DefaultCompare(nullptr, &one, &one), 0);
  const Value bad = Obj(Unconvertible());
  EXPECT_EQ(JS_DefaultCompare(nullptr, &bad, &one), kJSSortFailed);
  EXPECT_EQ(JS_UserCompare(&one, &one, &ten), kJSSortFailed) << "a comparison that is no object";
  EXPECT_EQ(JS_SortErrorCode(0), 0);
  EXPECT_EQ(JS_SortErrorCode(1), kJSSortFailed);
  EXPECT_EQ(JS_SortErrorCode(2), kJSSortThrew);
  // The answer is cut towards zero before its sign is taken, so anything strictly between -1 and 1
  // means equal.
  for (double answer : {0.5, -0.5, 0.0, 0.99}) {
    g_answer = answer;
    const Value f = Obj(Fn(Constant, 2));
    EXPECT_EQ(JS_UserCompare(&f, &one, &ten), 0) << answer;
  }
  g_answer = -3.5;
  const Value f = Obj(Fn(Constant, 2));
  EXPECT_EQ(JS_UserCompare(&f, &one, &ten), -1);
  // Far beyond any integer type, yet the sign has to survive the conversion. The function object
  // made above is used again and now gives this answer.
  g_answer = 2e300;
  EXPECT_EQ(JS_UserCompare(&f, &one, &ten), 1);
}

// ---- the store functions ---------------------------------------------------------------------------

TEST_F(ArrayLibTest, IndexOfLastIndexOfUnshift) {
  // A negative start does not count from the end here. In ES5.1 a start of -1 on "1,2,1" would be
  // index 2 and find the 1 there.
  RunRows("indexOf", {
                         {"1,2,1", {Real(1)}, "0", "[1,2,1]", "ES5.1"},
                         {"1,2,1", {Real(1), Real(1)}, "2", "[1,2,1]", "ES5.1"},
                         {"1,2,1", {Real(1), Real(-1)}, "-1", "[1,2,1]", "deviation: a negative start gives -1"},
                         {"5,6,7", {Real(6), Real(1.9)}, "1", "[5,6,7]", "ES5.1: the start truncated"},
                         {"1,2", {Real(1), Real(2)}, "-1", "[1,2]", "ES5.1"},
                         {"'1',1", {Real(1)}, "1", "['1',1]", "ES5.1: strict equality"},
                         {"u", {}, "0", "[u]", "ES5.1: the missing search is undefined"},
                         {"", {Real(1)}, "-1", "[]", "ES5.1"},
                     });
  // Walks down from the start, and a start past the end is brought back to the last element: 10 on
  // three elements becomes 2.
  RunRows("lastIndexOf", {
                             {"1,2,1", {Real(1)}, "2", "[1,2,1]", "ES5.1"},
                             {"1,2,3", {Real(3), Real(10)}, "2", "[1,2,3]", "ES5.1: a start past the end"},
                             {"1,2,1", {Real(1), Real(1)}, "0", "[1,2,1]", "ES5.1"},
                             {"1,2,1", {Real(1), Real(-1)}, "-1", "[1,2,1]", "deviation: a negative start gives -1"},
                             {"", {Real(1)}, "-1", "[]", "ES5.1"},
                         });
  // Returns the new length, 2 + 2 = 4 in the first row. A hole that moves up stays a hole, unlike
  // in shift and reverse, where deletion leaves undefined.
  RunRows("unshift", {
                         {"'a','b'", {Str("x"), Str("y")}, "4", "['x','y','a','b']", "ES5.1"},
                         {"1", {}, "1", "[1]", "ES5.1"},
                         {"_,2", {Real(0)}, "3", "[0,_,2]", "holes move up with the rest"},
                     });
  // Each new element keeps the flags word of its argument.
  QXObjectBase* a = Arr("1");
  // The second argument of Real is the flags word, set to 1 so that it can be told from the flags
  // an element normally gets.
  Method(a, "unshift", {Real(9, 1)});
  EXPECT_EQ(JS_ElementStore(a)->slots[0].flags, 1u);
  // The old 1, moved up to slot 1, keeps its own flags and does not take those of the new element.
  EXPECT_EQ(JS_ElementStore(a)->slots[1].flags, kPropAttributes);
}

// Mend: the functions that work on the element store throw for a this without one.
TEST_F(ArrayLibTest, StoreFunctionsOnAThisWithoutAStore) {
  // A proper callback goes to all of these functions, so the error they give comes from the
  // missing store and not from the check of the callback.
  QXObjectBase* f = Fn(AboveOne, 3);
  for (const char* name : {"sort", "indexOf", "lastIndexOf", "unshift", "every", "some", "forEach", "map", "filter",
                           "reduce", "reduceRight"}) {
    // Three ways to have no store: a plain object, the Array prototype, which is no Array itself,
    // and no receiver at all.
    for (QXObjectBase* self : {NewObject(), JS_Runtime().arrayPrototype, static_cast<QXObjectBase*>(nullptr)}) {
      EXPECT_EQ(Method(self, name, {Obj(f)}).error, "TypeError: NoMessage") << name;
    }
  }
  // Arguments objects have a store of their own.
  Value args = Value::MakeUndefined();
  const Value two[] = {Real(4), Real(5)};
  JS_CreateArgumentsObject(&args, Fn(AboveOne, 0), 2, two, false);
  EXPECT_EQ(Method(args.obj, "indexOf", {Real(5)}).result, "1");
  JS_Release(&args);
}

TEST_F(ArrayLibTest, IterationFunctions) {
  QXObjectBase* above = Fn(AboveOne, 3);
  const struct {
    const char* method;
    const char* array;
    const char* result;
    // One "element@index " for each callback call, in order, so skipped holes and an early stop
    // can be read from the text.
    const char* calls;
    const char* why;
  } rows[] = {
      {"every", "2,3,1,5", "f", "2@0 3@1 1@2 ", "ES5.1: stops at the first false"},
      {"every", "", "t", "", "ES5.1"},
      {"some", "0,3,5", "t", "0@0 3@1 ", "ES5.1: stops at the first true"},
      {"some", "", "f", "", "ES5.1"},
      {"forEach", "1,_,3", "u", "1@0 3@2 ", "ES5.1: holes skipped"},
      {"map", "1,_,3", "[f,_,t]", "1@0 3@2 ", "ES5.1: holes kept at their indices"},
      {"filter", "1,2,_,3", "[2,3]", "1@0 2@1 3@3 ", "ES5.1"},
  };
  for (const auto& row : rows) {
    // The log is shared by the tests and only grows, so it has to be emptied before each row.
    g_log.clear();
    const Outcome o = Method(Arr(row.array), row.method, {Obj(above)});
    EXPECT_EQ(o.result, row.result) << row.method << " " << row.why << " " << o.error;
    EXPECT_EQ(g_log, row.calls) << row.method << " " << row.why;
  }
  RunRows("map", {{"1,2", {Obj(Fn(Twice, 1))}, "[2,4]", "[1,2]", "ES5.1"}});

  // The receiver: the second argument when it is an object, else null; the third argument is
  // the array itself.
  QXObjectBase* see = Fn(SeeThis, 3);
  QXObjectBase* a = Arr("1");
  QXObjectBase* receiver = NewObject();
  // With the array itself as the expected object, "same" confirms the third argument, and "null"
  // shows that neither a missing second argument nor the number 5 becomes a receiver.
  g_expectedThis = a;
  g_log.clear();
  Method(a, "forEach", {Obj(see)});
  Method(a, "forEach", {Obj(see), Real(5)});
  EXPECT_EQ(g_log, "null same null same ") << "ES5.1 would wrap the 5; the runtime passes null";
  g_log.clear();
  // The expected object is now the receiver, so "different" for the third argument is right: that
  // is still the array.
  g_expectedThis = receiver;
  Method(a, "forEach", {Obj(see), Obj(receiver)});
  EXPECT_EQ(g_log, "this different ");

  // All seven share the wording "comparison function", although none of them compares; the
  // method's name is the part that varies.
  for (const char* name : {"every", "some", "forEach", "map", "filter", "reduce", "reduceRight"}) {
    const std::string text = std::string("TypeError: Could not call comparison function from Array.prototype.") + name;
    EXPECT_EQ(Method(Arr("1"), name).error, text) << "no callback";
    EXPECT_EQ(Method(Arr("1"), name, {Real(1)}).error, text) << "a callback that is not callable";
  }
}

TEST_F(ArrayLibTest, ReduceAndReduceRight) {
  QXObjectBase* sum = Fn(Sum, 4);
  const struct {
    const char* method;
    const char* array;
    // Empty or one value. Empty means that the argument is left out altogether, which makes the
    // function take its first accumulator from the array.
    std::vector<Value> initial;
    const char* result;
    // The first index shows where the walk begins: without an initial value "1,2,3" starts with
    // 1+2@1, as element 0 is already the accumulator, while with 10 it starts with 10+1@0.
    const char* calls;
    const char* why;
  } rows[] = {
      {"reduce", "1,2,3", {}, "6", "1+2@1 3+3@2 ", "ES5.1"},
      {"reduce", "1,2,3", {Real(10)}, "16", "10+1@0 11+2@1 13+3@2 ", "ES5.1"},
      {"reduce", "_,2,3", {}, "nan", "_+2@1 nan+3@2 ", "deviation: a leading hole is the first accumulator"},
      {"reduce", "7", {}, "7", "", "ES5.1"},
      {"reduce", "", {Real(4)}, "4", "", "ES5.1"},
      {"reduceRight", "1,2,3", {}, "6", "3+2@1 5+1@0 ", "ES5.1"},
      {"reduceRight", "1,_,3", {Real(0)}, "4", "0+3@2 3+1@0 ", "ES5.1: holes skipped"},
  };
  for (const auto& row : rows) {
    g_log.clear();
    std::vector<Value> args = {Obj(sum)};
    // The initial value goes behind the callback, as the second argument; for an empty one nothing
    // is added.
    args.insert(args.end(), row.initial.begin(), row.initial.end());
    const Outcome o = Method(Arr(row.array), row.method, args);
    EXPECT_EQ(o.result, row.result) << row.method << " [" << row.array << "] " << row.why << " " << o.error;
    EXPECT_EQ(g_log, row.calls) << row.method << " [" << row.array << "] " << row.why;
  }
  // Mend: an empty store without an initial value has no element to start from.
  EXPECT_EQ(Method(Arr(""), "reduce", {Obj(sum)}).error, "TypeError: NoMessage");
  EXPECT_EQ(Method(Arr(""), "reduceRight", {Obj(sum)}).error, "TypeError: NoMessage");
}

// A comparison that empties the array it sorts.
QXObjectBase* g_target = nullptr;
// A comparison receives two elements and not the array, so the array comes from g_target. It is
// emptied again on each call, and the answer 1 lets the sort run on to its end.
void ShrinkCompare(Value& result, CInstance*, CInstance*, int, Value*) {
  const Value zero = Value::MakeReal(0);
  JS_PutValue(g_target, &zero, "length", false);
  result = Value::MakeReal(1);
}

// A callback that shrinks the array it walks: the walk reads what is there, holes past the end.
void Shrink(Value& result, CInstance*, CInstance*, int, Value* args) {
  const Value zero = Value::MakeReal(0);
  JS_PutValue(JS_AsObject(&args[2]), &zero, "length", false);
  // The element is printed after the length was set to 0, so this also checks that the argument
  // can still be read once its array has let it go.
  g_log += LibraryTest::Show(args[0]) + " ";
  result = Value::MakeReal(1);
}

TEST_F(ArrayLibTest, CallbacksThatChangeTheArray) {
  g_log.clear();
  QXObjectBase* shrink = Fn(Shrink, 3);
  // The result keeps the length the array had at the start, 3. The first call empties the array,
  // so indices 1 and 2 read as holes, are not passed to the callback and stay holes in the result.
  EXPECT_EQ(Method(Arr("1,2,3"), "map", {Obj(shrink)}).result, "[1,_,_]");
  EXPECT_EQ(g_log, "1 ");
  // A comparison that empties the array: the sorted elements go back over what is left.
  QXObjectBase* a = Arr("3,1,2");
  // Has to be set before the sort, as ShrinkCompare reads it during the first comparison.
  g_target = a;
  // The sort finishes although its array is already empty. Nothing is left to write over, and the
  // write-back must not make the array grow again.
  EXPECT_EQ(Method(a, "sort", {Obj(Fn(ShrinkCompare, 2))}).result, "[]");
  EXPECT_EQ(ShowArray(a), "[]");
}

}  // namespace js_array_lib_test
