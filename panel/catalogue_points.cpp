// clang-format off
// (the tables are laid out as the catalogue lists them)
// The point name tables: every existing point of the families A (actuators),
// B (sensors), C (units and axes) and D, as "code name", in ascending order,
// each table ending with an empty entry.
#include "panel/points.h"

#include <algorithm>
#include <array>
#include <span>

namespace orx {
namespace {

// Points are found by the three digits, not by position, so gaps such as A018 to A020 are fine.
// Names need not be unique: A024 and A107 are both STEP TURN. Adding or removing an entry means
// changing kPointCountA too.
constexpr std::string_view kPointsA[] = {
    "A007 PUSHER 1", "A008 PUSHER 2", "A009 PUSHER 3", "A010 PUSHER 4", "A011 PUSHER 5",
    "A012 PUSHER 6", "A013 PUSHER 7", "A014 PUSHER 8", "A015 Z DRIVE BRAKE", "A016 STAGE TRAY LOCK",
    "A017 TEST OUT SHUTTER", "A018 SK TRAY STEP 1", "A020 SK TRAY STEP 2", "A022 SK TOP CARRY",
    "A024 STEP TURN", "A025 STAGE TURN", "A026 TRAY LOCK", "A027 DOOR LOCK", "A049 ITX TRAY LOCK F",
    "A050 ITX TRAY LOCK R", "A051 ITX T-STOPPER 1", "A052 ITX T-STOPPER 2", "A053 ITX T-STOPPER 3",
    "A054 ITX T-STOPPER 4", "A059 HIFIX CLAMP F", "A060 HIFIX CLAMP R", "A068 SOAK IN SHUTTER",
    "A069 SK BOTTOM CARRY", "A071 EMO", "A101 ET TRAY STEP 1", "A103 ET TRAY STEP 2",
    "A105 ET TOP CARRY", "A107 STEP TURN", "A108 STAGE TURN", "A109 ET BOTTOM CARRY",
    "A110 ET DOOR LOCK", "A145 LD W-HEAD", "A146 LD PITCH CNV", "A147 LD V-HEAD 1",
    "A148 LD V-HEAD 2", "A149 LD V-HEAD 3", "A150 LD V-HEAD 4", "A151 LD V-HEAD 5",
    "A152 LD V-HEAD 6", "A153 LD V-HEAD 7", "A154 LD V-HEAD 8", "A155 LD VACUUM 1",
    "A157 LD VACUUM 2", "A159 LD VACUUM 3", "A161 LD VACUUM 4", "A163 LD VACUUM 5",
    "A165 LD VACUUM 6", "A167 LD VACUUM 7", "A169 LD VACUUM 8", "A171 LD BREAK 1",
    "A172 LD BREAK 2", "A173 LD BREAK 3", "A174 LD BREAK 4", "A175 FRONT DOOR LOCK",
    "A193 UL W-HEAD", "A194 UL PITCH CNV", "A195 UL V-HEAD 1", "A196 UL V-HEAD 2",
    "A197 UL V-HEAD 3", "A198 UL V-HEAD 4", "A199 UL VACUUM 1", "A201 UL VACUUM 2",
    "A203 UL VACUUM 3", "A205 UL VACUUM 4", "A207 UL BREAK 1", "A208 UL BREAK 2", "A209 UL BREAK 3",
    "A210 UL BREAK 4", "A212 LD BREAK 5", "A213 LD BREAK 6", "A214 LD BREAK 7", "A215 LD BREAK 8",
    "A216 IONIZER PS LD-C1", "A217 IONIZER PS LD-C2", "A241 LD T-LIFT", "A243 LD TRAY LOCK",
    "A244 UL1 T-STOPPER", "A246 UL1 TRAY LOCK", "A247 UL2 T-LIFT", "A254 ETX UL2-Y", "A289 ACU ARM",
    "A291 ACU HOOK OPEN", "A293 ACU DOOR LOCK", "A337 LD S-PLATE LEFT", "A339 LD S-PLATE RIGHT",
    "A341 UL S-PLATE 1", "A343 UL S-PLATE 2", "A345 UL S-PLATE 3", "A347 UL S-PLATE 4",
    "A349 STOCKER DOOR LCK", "A351 CT CATCH LEFT", "A352 CT CATCH RIGHT", "A353 ARM LEFT",
    "A354 ARM RIGHT", "A910 LD ALL V HEAD", "A911 LD ALL VACUUM", "A912 LD ALL BREAK",
    "A920 UL ALL V HEAD", "A921 UL ALL VACUUM", "A922 UL ALL BREAK", "A930 ALL TRAY STOPPER",
    "A931 ALL PUSHER",
    "",
};

// The highest entry, B469, is also the upper bound PointHasEntry uses for this family. A later
// number needs that bound raised as well, or the lookup would refuse it before searching.
constexpr std::string_view kPointsB[] = {
    "B001 ZDRV LIMIT UP", "B002 ZDRV LIMIT DOWN", "B003 ZDRV POSITION", "B004 TS DOOR",
    "B005 TS DOOR LOCK", "B006 SK REAR DOOR", "B007 SK REAR DOORLOCK", "B010 OUT SHUTTER OPEN",
    "B011 OUT SHUTTER CLOS", "B014 SK STAGE L OPEN", "B015 SK STAGE L CLOSE",
    "B016 SK STAGE R OPEN", "B017 SK STAGE R CLOSE", "B018 SK STEP TURN OPN",
    "B019 SK STEP TURN CLS", "B020 SK STEP 1 UP", "B021 SK STEP 1 DOWN", "B022 SK STEP 2 UP",
    "B023 SK STEP 2 DOWN", "B024 SK TRAY LOCK UP", "B025 SK TRAY LOCK DWN", "B026 SK TOP CARRY F",
    "B027 SK TOP CARRY R", "B028 SK TRAY TOP F", "B029 SK TRAY TOP R", "B030 SK TRAY BOTTOM R",
    "B031 SK SIDE DOOR", "B032 SK SIDE DOORLOCK", "B036 SK F-TRAY ID-1", "B037 SK F-TRAY ID-2",
    "B038 SK F-TRAY ID-3", "B039 SK F-TRAY ID-4", "B040 SK F-TRAY ID-5", "B041 SK R-TRAY ID-1",
    "B042 SK R-TRAY ID-2", "B043 SK R-TRAY ID-3", "B044 SK R-TRAY ID-4", "B045 SK R-TRAY ID-5",
    "B049 F-HFX CLAMP OPN1", "B051 F-HFX CLAMP OPN2", "B053 F-HFX CLAMP OPN3",
    "B055 F-HFX CLAMP OPN4", "B057 R-HFX CLAMP OPN1", "B059 R-HFX CLAMP OPN2",
    "B061 R-HFX CLAMP OPN3", "B063 R-HFX CLAMP OPN4", "B065 F-HIFIX LEFT", "B066 F-HIFIX RIGHT",
    "B067 R-HIFIX LEFT", "B068 R-HIFIX RIGHT", "B069 VHEAD MODE LP/UP", "B071 ITX TRAY POS-0",
    "B072 ITX TRAY POS-1", "B073 ITX TRAY POS-2", "B074 ITX TRAY POS-3", "B075 ITX TRAY POS-4",
    "B076 ITX TRAY POS-5", "B077 ITX TRAY SLOW", "B078 BOTTOM CARRY L", "B079 BOTTOM CARRY R",
    "B080 AIR PRESSURE", "B081 IN SHUTTER OPEN", "B082 IN SHUTTER CLOSE", "B084 ITX TRAY POS-6",
    "B085 VHEAD MODE LP", "B086 VHEAD MODE UP", "B097 ET STAGE L OPEN", "B098 ET STAGE L CLOSE",
    "B099 ET STAGE R OPEN", "B100 ET STAGE R CLOSE", "B101 ET STEP TURN OPN",
    "B102 ET STEP TURN CLS", "B103 ET STEP 1 UP", "B104 ET STEP 1 DOWN", "B105 ET STEP 2 UP",
    "B106 ET STEP 2 DOWN", "B107 ET TOP CARRY F", "B108 ET TOP CARRY R", "B110 ET TRAY IN",
    "B111 ET TRAY BOTTOM R", "B112 ET TRAY BOTTOM F", "B113 ET TRAY TOP R", "B114 ET TRAY TOP F",
    "B115 ET BOTTOMCARRY R", "B116 ET BOTTOMCARRY L", "B119 ET REAR DOOR", "B120 ET SIDE DOOR",
    "B121 ET REAR DOORLOCK", "B122 ET SIDE DOORLOCK", "B133 ITX LOCK F", "B134 ITX LOCK R",
    "B136 MATCH PLATE ID1", "B137 MATCH PLATE ID2", "B145 LD W-HEAD UP", "B146 LD W-HEAD DOWN",
    "B147 LD V-HEAD F", "B148 LD V-HEAD R", "B149 LD PITCH CONV. L", "B150 LD PITCH CONV. R",
    "B151 LD Y POSITION", "B152 LD Y LIMIT F", "B153 LD Y LIMIT R", "B154 LD HDWN POSITION",
    "B157 LD VAC. SENSOR 1", "B158 LD VAC. SENSOR 2", "B159 LD VAC. SENSOR 3",
    "B160 LD VAC. SENSOR 4", "B161 LD VAC. SENSOR 5", "B162 LD VAC. SENSOR 6",
    "B163 LD VAC. SENSOR 7", "B164 LD VAC. SENSOR 8", "B165 LD X POSITION", "B166 LD X LIMIT L",
    "B167 LD X LIMIT R", "B169 FRONT DOOR", "B170 FRONT DOORLOCK L", "B171 FRONT DOORLOCK R",
    "B172 LEFT COVER", "B193 UL W-HEAD UP", "B194 UL W-HEAD DOWN", "B195 UL V-HEAD F",
    "B196 UL V-HEAD R", "B197 UL PITCH CONV. L", "B198 UL PITCH CONV. R", "B199 UL Y LIMIT F",
    "B200 UL Y LIMIT R", "B201 UL HDWN POSITION", "B204 UL VAC. SENSOR 1", "B205 UL VAC. SENSOR 2",
    "B206 UL VAC. SENSOR 3", "B207 UL VAC. SENSOR 4", "B208 UL X LIMIT L", "B209 UL X LIMIT R",
    "B210 RIGHT COVER", "B215 IONIZER PS LD-C1", "B216 IONIZER LD-C1", "B217 IONIZER PS LD-C2",
    "B218 IONIZER LD-C2", "B241 LD TRAY OUT", "B242 LD CARRY START", "B243 LD LIFTER-L UP",
    "B244 LD LIFTER-L DOWN", "B245 LD LIFTER-R UP", "B246 LD LIFTER-R DOWN", "B247 LD TRAY",
    "B248 LD TRAY LOCK", "B252 UL1 TRAY LOCK", "B253 UL1 TRAY STOPPER", "B254 UL1 TRAY",
    "B255 UL1 ID F(BIT)", "B256 UL1 ID R(ENABLE)", "B257 UL1 IC CHECK TRG", "B258 UL1 IC CHECK 1-4",
    "B259 UL1 IC CHECK 2-4", "B260 UL1 IC CHECK 3-4", "B261 UL1 IC CHECK 4-4",
    "B262 UL1 IC CHECK 1-2", "B263 UL1 IC CHECK 2-2", "B265 UL1 ID 1", "B266 UL1 ID 2",
    "B267 UL1 ID 3", "B268 UL1 ID 4", "B269 UL1 ID 5", "B277 UL2 X-TRAY", "B278 UL2 LIFTER L UP",
    "B279 UL2 LIFTER L DWN", "B280 UL2 LIFTER R UP", "B281 UL2 LIFTER R DWN", "B282 UL2 Y-TRAY",
    "B283 UL2 TRAY CHECK R", "B284 UL2 TRAY CHECK T", "B289 ELV.5 LIMIT UP", "B290 ELV.5 EMPTY",
    "B291 ELV.5 LIMIT DOWN", "B292 ELV.5 SLIDE CLS", "B293 ELV.5 CASSETTE", "B295 ELV.6 LIMIT UP",
    "B296 ELV.6 EMPTY", "B297 ELV.6 LIMIT DOWN", "B298 ELV.6 SLIDE CLS", "B299 ELV.6 CASSETTE",
    "B301 ELV.7 LIMIT UP", "B302 ELV.7 EMPTY", "B303 ELV.7 LIMIT DOWN", "B304 ELV.7 SLIDE CLS",
    "B305 ELV.7 CASSETTE", "B307 ELV.8 LIMIT UP", "B308 ELV.8 EMPTY", "B309 ELV.8 LIMIT DOWN",
    "B310 ELV.8 SLIDE CLS", "B311 ELV.8 CASSETTE", "B313 ELV.9 LIMIT UP", "B314 ELV.9 EMPTY",
    "B315 ELV.9 LIMIT DOWN", "B316 ELV.9 SLIDE CLS", "B317 ELV.9 CASSETTE", "B327 F DOWN COVER R",
    "B328 STOCKER DOOR", "B329 STK. DOOR LOCK L", "B330 STK. DOOR LOCK R", "B331 CONTROL PANEL",
    "B337 SP LD-L UP", "B338 SP LD-L DOWN", "B339 SP LD-R UP", "B340 SP LD-R DOWN",
    "B341 SP UL-1 UP", "B342 SP UL-1 DOWN", "B343 SP UL-2 UP", "B344 SP UL-2 DOWN",
    "B345 SP UL-3 UP", "B346 SP UL-3 DOWN", "B347 SP UL-4 UP", "B348 SP UL-4 DOWN",
    "B350 SP LD-L   C-TRAY", "B351 SP LD-R   C-TRAY", "B352 SP UL-1   C-TRAY",
    "B353 SP UL-2   C-TRAY", "B354 SP UL-3   C-TRAY", "B355 SP UL-4   C-TRAY", "B359 TR LIMIT LEFT",
    "B360 TR LIMIT RIGHT", "B361 TR ARM-L UP", "B362 TR ARM-L DOWN", "B363 TR ARM-R UP",
    "B364 TR ARM-R DOWN", "B365 C-TRAY CATCH L", "B368 C-TRAY CATCH R", "B369 C-TRAY CHECK L",
    "B370 C-TRAY CHECK R", "B372 ACU LIMIT UP", "B373 ACU LIMIT DOWN", "B374 ACU RACK POS.",
    "B375 ACU RACK C-TRAY", "B376 ACU C-K EXIST", "B377 ACU SLIDE ARM L", "B378 ACU SLIDE ARM R",
    "B379 ACU HOOK OPEN", "B380 ACU HOOK CLOSE", "B381 ACU DOOR", "B382 ACU DOOR LOCK",
    "B383 ACU RACK C-K", "B385 ZDRV EA", "B386 ZDRV EB", "B387 ZDRV EZ", "B388 LD-X EA",
    "B389 LD-X EB", "B390 LD-X EZ", "B391 LD-Y EA", "B392 LD-Y EB", "B393 LD-Y EZ", "B394 UL-X EA",
    "B395 UL-X EB", "B396 UL-X EZ", "B397 UL-Y EA", "B398 UL-Y EB", "B399 UL-Y EZ", "B400 T-ARM EA",
    "B401 T-ARM EB", "B402 T-ARM EZ", "B409 ACU EA", "B410 ACU EB", "B411 ACU EZ",
    "B433 ELV.1 LIMIT UP", "B434 ELV.1 EMPTY", "B435 ELV.1 LIMIT DOWN", "B436 ELV.1 SLIDE CLS",
    "B437 ELV.1 CASSETTE", "B439 ELV.2 LIMIT UP", "B440 ELV.2 EMPTY", "B441 ELV.2 LIMIT DOWN",
    "B442 ELV.2 SLIDE CLS", "B443 ELV.2 CASSETTE", "B445 ELV.3 LIMIT UP", "B446 ELV.3 EMPTY",
    "B447 ELV.3 LIMIT DOWN", "B448 ELV.3 SLIDE CLS", "B449 ELV.3 CASSETTE", "B451 ELV.4 LIMIT UP",
    "B452 ELV.4 EMPTY", "B453 ELV.4 LIMIT DOWN", "B454 ELV.4 SLIDE CLS", "B455 ELV.4 CASSETTE",
    "B457 VACUUM  PRESSURE", "B461 F DOWN COVER L", "B468 PRECISER CHECK 1",
    "B469 PRECISER CHECK 2",
    "",
};

// The last digit of a code goes with the kind of entry: 0 STEP, 1 BLOCK, 2 UNIT, 3 LIMIT, 4
// ORG_SRCH, 5 EXC_CTRL, 6 Z_SRCH, 7 TEACHING. LP-X has no BLOCK or UNIT, hence the jump from C100
// to C103.
constexpr std::string_view kPointsC[] = {
    "C011 LP BLOCK", "C012 LP UNIT", "C014 LP ORG_SRCH", "C015 LP EXC_CTRL", "C021 UP BLOCK",
    "C022 UP UNIT", "C024 UP ORG_SRCH", "C025 UP EXC_CTRL", "C090 Z_DRV STEP", "C091 Z_DRV BLOCK",
    "C093 Z_DRV LIMIT", "C094 Z_DRV ORG_SRCH", "C095 Z_DRV EXC_CTRL", "C096 Z_DRV Z_SRCH",
    "C097 Z_DRV TEACHING", "C100 LP-X STEP", "C103 LP-X LIMIT", "C104 LP-X ORG_SRCH",
    "C105 LP-X EXC_CTRL", "C106 LP-X Z_SRCH", "C110 LP-Y STEP", "C113 LP-Y LIMIT",
    "C114 LP-Y ORG_SRCH", "C115 LP-Y EXC_CTRL", "C116 LP-Y Z_SRCH", "C120 UP-X STEP",
    "C123 UP-X LIMIT", "C124 UP-X ORG_SRCH", "C125 UP-X EXC_CTRL", "C126 UP-X Z_SRCH",
    "C130 UP-Y STEP", "C133 UP-Y LIMIT", "C134 UP-Y ORG_SRCH", "C135 UP-Y EXC_CTRL",
    "C136 UP-Y Z_SRCH", "C140 TR STEP", "C141 TR BLOCK", "C143 TR LIMIT", "C144 TR ORG_SRCH",
    "C145 TR EXC_CTRL", "C150 TS STEP", "C151 TS BLOCK", "C152 TS UNIT", "C155 TS EXC_CTRL",
    "C170 ES1 STEP", "C171 ES1 BLOCK", "C173 ES1 LIMIT", "C174 ES1 ORG_SRCH", "C175 ES1 EXC_CTRL",
    "C180 ES2 STEP", "C181 ES2 BLOCK", "C183 ES2 LIMIT", "C184 ES2 ORG_SRCH", "C185 ES2 EXC_CTRL",
    "C190 ES3 STEP", "C191 ES3 BLOCK", "C193 ES3 LIMIT", "C194 ES3 ORG_SRCH", "C195 ES3 EXC_CTRL",
    "C200 ES4 STEP", "C201 ES4 BLOCK", "C203 ES4 LIMIT", "C204 ES4 ORG_SRCH", "C205 ES4 EXC_CTRL",
    "C210 ES5 STEP", "C211 ES5 BLOCK", "C213 ES5 LIMIT", "C214 ES5 ORG_SRCH", "C215 ES5 EXC_CTRL",
    "C220 ES6 STEP", "C221 ES6 BLOCK", "C223 ES6 LIMIT", "C224 ES6 ORG_SRCH", "C225 ES6 EXC_CTRL",
    "C230 ES7 STEP", "C231 ES7 BLOCK", "C233 ES7 LIMIT", "C234 ES7 ORG_SRCH", "C235 ES7 EXC_CTRL",
    "C240 ES8 STEP", "C241 ES8 BLOCK", "C243 ES8 LIMIT", "C244 ES8 ORG_SRCH", "C245 ES8 EXC_CTRL",
    "C250 ES9 STEP", "C251 ES9 BLOCK", "C253 ES9 LIMIT", "C254 ES9 ORG_SRCH", "C255 ES9 EXC_CTRL",
    "C270 XS STEP", "C271 XS BLOCK", "C272 XS UNIT", "C273 XS LIMIT", "C274 XS ORG_SRCH",
    "C275 XS EXC_CTRL", "C280 ETX-LD STEP", "C282 ETX-LD UNIT", "C285 ETX-LD EXC_CTRL",
    "C290 ETX-UL1 STEP", "C292 ETX-UL1 UNIT", "C295 ETX-UL1 EXC_CTRL", "C300 ETX-UL2 STEP",
    "C302 ETX-UL2 UNIT", "C305 ETX-UL2 EXC_CTRL",
    "",
};

// These eight numbers are repeated in kEntriesD, and the two lists must change together: a number
// present here but absent there would be refused by PointHasEntry and its name never returned.
constexpr std::string_view kPointsD[] = {
    "D028 SK DRY AIR 1", "D055 DRY AIR HIFIX", "D056 DRY AIR HIFIX CV", "D057 DRY AIR TS HEAD",
    "D058 SK DRY AIR 2", "D073 LN2 SOAK CHAMBER", "D074 LN2 TEST CHAMBER", "D075 LN2 MASTER",
    "",
};

// clang-format on

constexpr std::size_t kCodeLength = 4;  // letter and three digits

// Turns the three digits after the family letter into a number: "A027 DOOR LOCK" gives 0 * 100 + 2
// * 10 + 7 = 27. Nothing is checked, so the entry must have at least four characters with digits
// in places 1 to 3; PointTablesValidate tests the form before it calls this.
constexpr int NumberOf(std::string_view entry) {
    return (entry[1] - '0') * 100 + (entry[2] - '0') * 10 + (entry[3] - '0');
}

// The entries of a table without its end entry.
constexpr std::span<const std::string_view> Listed(const std::string_view* table) {
    // Counts up to the first empty entry. An empty string put in the middle of a table would hide
    // everything after it, which the count checks below would notice.
    std::size_t n = 0;
    while (!table[n].empty()) ++n;
    return {table, n};
}

// Compares each number with the one before it and fails on equal numbers too, so a duplicate code
// counts as out of order. A table with no entry or a single one passes.
constexpr bool Ascending(const std::string_view* table) {
    const std::span<const std::string_view> listed = Listed(table);
    for (std::size_t i = 1; i < listed.size(); ++i)
        if (NumberOf(listed[i - 1]) >= NumberOf(listed[i])) return false;
    return true;
}
// The binary search in PointTableEntry relies on this order; with a misplaced entry it could miss
// points that are in the table. Checked here, a wrong order does not compile.
static_assert(Ascending(kPointsA) && Ascending(kPointsB) && Ascending(kPointsC) &&
              Ascending(kPointsD));
// Ties each table to the count declared for it, so a dropped or added line is noticed at build
// time. The end entry is not counted: family D has nine strings and a count of 8.
static_assert(Listed(kPointsA).size() == kPointCountA && Listed(kPointsB).size() == kPointCountB &&
              Listed(kPointsC).size() == kPointCountC && Listed(kPointsD).size() == kPointCountD);

// Family D is too sparse for a range, so its numbers are listed. Raising kPointCountD without
// adding a number here would leave a 0 in the last slot and make number 0 pass as an entry.
constexpr std::array<int, kPointCountD> kEntriesD{28, 55, 56, 57, 58, 73, 74, 75};

}  // namespace

// Answers by number range for A, B and C, not by looking for a name: A019 has an entry here
// although kPointsA has no name for it. Family letters are case-sensitive, and a negative number
// or an unknown family gives false.
bool PointHasEntry(char family, int number) noexcept {
    switch (family) {
        case 'A':
            return (number >= 0 && number <= 399) || (number >= 900 && number <= 939);
        case 'B':
            return number >= 0 && number <= 469;
        case 'C':
            return number >= 0 && number <= 309;
        case 'D':
            return std::find(kEntriesD.begin(), kEntriesD.end(), number) != kEntriesD.end();
        default:
            return false;
    }
}

// Returns the first entry of the family's table without its length, so the caller has to stop at
// the empty entry, as Listed does. An unknown family gives a null pointer, which must be tested
// before the table is read.
const std::string_view* PointTable(char family) noexcept {
    switch (family) {
        case 'A':
            return kPointsA;
        case 'B':
            return kPointsB;
        case 'C':
            return kPointsC;
        case 'D':
            return kPointsD;
        default:
            return nullptr;
    }
}

// Tests the family and number range first, then searches the named entries. An unknown family, a
// number out of range and a number without a name all give the same false result; PointHasEntry
// can tell the last case from the others.
PointEntry PointTableEntry(char family, int number) noexcept {
    const std::string_view* table = PointTable(family);
    // The null test has to come before Listed, which would read through the pointer.
    if (table == nullptr || !PointHasEntry(family, number)) return {false, {}};
    const std::span<const std::string_view> listed = Listed(table);
    // Finds the first entry whose number is not below the one asked for. For A and 19 that is
    // A020, as A018 is below 19; for A and 939 it is the end, since A931 is the last entry.
    const auto it =
        std::lower_bound(listed.begin(), listed.end(), number,
                         [](std::string_view entry, int n) { return NumberOf(entry) < n; });
    // The search gives a neighbour when the number has no name, so the A020 found for 19 is
    // rejected here. The end test must stay on the left, because the end iterator may not be
    // dereferenced.
    if (it == listed.end() || NumberOf(*it) != number) return {false, {}};
    // Skips the four-character code and the space, so "A027 DOOR LOCK" becomes "DOOR LOCK".
    return {true, it->substr(kCodeLength + 1)};
}

// Checks at run time what the static_asserts leave open, mainly the form of an entry, its number
// range and its name. It goes on after a fault, so one entry can be reported several times; an
// empty result means that no check failed.
std::vector<std::string> PointTablesValidate() {
    std::vector<std::string> faults;
    // Builds texts such as C "C307 XS STEP": C names end at C305. An empty entry stands for the
    // whole table and prints as a bare pair of quotes.
    auto fault = [&](char family, std::string_view entry, const char* what) {
        faults.push_back(std::string(1, family) + " \"" + std::string(entry) + "\": " + what);
    };
    constexpr std::array<std::pair<char, int>, 4> kFamilies{
        {{'A', kPointCountA}, {'B', kPointCountB}, {'C', kPointCountC}, {'D', kPointCountD}}};
    for (const auto& [family, count] : kFamilies) {
        // Listed() stops at the end entry (the static_asserts above keep a table
        // without one from compiling).
        const std::span<const std::string_view> listed = Listed(PointTable(family));
        // Starts below any number three digits can give, so an entry numbered 000 would not be
        // reported as out of order.
        int previous = -1;
        for (const std::string_view e : listed) {
            // The length test guards what follows: it keeps the indexes and the digit range inside
            // the string, and it ensures a name of at least one character, so front() and back()
            // below are valid.
            const bool form = e.size() > kCodeLength + 1 && e[0] == family &&
                              std::all_of(e.begin() + 1, e.begin() + 4,
                                          [](char c) { return c >= '0' && c <= '9'; }) &&
                              e[kCodeLength] == ' ';
            if (!form) {
                fault(family, e, "not \"code name\"");
                continue;
            }
            const int number = NumberOf(e);
            const std::string_view name = e.substr(kCodeLength + 1);
            // Such an entry could never be returned, because PointTableEntry asks PointHasEntry
            // before it searches.
            if (!PointHasEntry(family, number)) fault(family, e, "number without an entry");
            if (number <= previous) fault(family, e, "out of order");
            // The message gives the limit as 16, which "VACUUM  PRESSURE" fills exactly with its
            // two inner spaces. Only leading and trailing spaces count as padding.
            if (name.size() > kPointNameSize || name.front() == ' ' || name.back() == ' ')
                fault(family, e, "name longer than 16 characters or padded");
            // Needed beside the range test, which lets C306 to C309 through.
            if (family == 'C' && number > 305) fault(family, e, "C names end at C305");
            // Updated even after an order fault, so a single misplaced entry does not make the
            // later ones fail: in 5, 9, 7, 8 only the 7 is reported.
            previous = number;
        }
        // Malformed entries are counted as well, since this takes the length of the table and not
        // the number of entries that passed.
        if (listed.size() != static_cast<std::size_t>(count))
            fault(family, {}, "count differs from the catalogue");
    }
    return faults;
}

}  // namespace orx
