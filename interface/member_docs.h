// member_docs.h: what a host writer needs to know of each member and event
// of the control beside its signature (dispatch_table.h): what it sends and
// waits for, its result codes, how long it can take and the room its
// arguments need. docs/reference.md is printed from these tables and the
// dispatch table by orx-reference-gen; a test prints it again and compares.
//
// Like dispatch_table.h this room includes the standard library only.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "interface/dispatch_table.h"

// Holds the reference text of each member and event as constant tables that exist at compile time
// and are never changed at run time. A row is tied to its signature by position alone: row i here
// describes row i of kDispatchTable or kEventTable. Members that answer alike point at one shared
// result set or time bound, so an edit to a shared set changes the text of every member that uses
// it. The closing static_assert walks both pairs of tables and stops the build when a name is
// missing, added or out of order. It compares names and table sizes, so the wording itself has to
// be kept true by hand.
struct ResultDoc {
    // Text and not a number, because a row may stand for a range, a named word or a condition on
    // an argument. It is for printing, not for looking up a returned value.
    const char* code;  // "0", "1", "16 and up", "the send's result"
    const char* meaning;
};

// How long a member can take on the simulated or hardware board, and on a
// socket board (see the time table's notes in docs/reference.md).
struct TimeBound {
    // Both bounds are prose, often a formula with its total, so nothing can compute a timeout from
    // them directly. In the end marker both pointers are null.
    const char* local;
    const char* socket;
};

// The row owns nothing: its pointers lead to string literals and its span to a namespace-scope
// array, all of which live as long as the program. A new result set must have static storage too,
// or the span would dangle.
struct MemberDoc {
    // Must match the dispatch table letter for letter, case included, although FindMemberByName
    // ignores case. Test it for null before reading any other field, since the end marker's other
    // pointers are null as well.
    const char* name;      // as in the dispatch table, in its order; nullptr ends
    const char* does;      // what it does: the message it sends and the reply it waits for
    // Free text, not a fixed pattern: DtmgrInitCall's entry also names a board reset, and
    // AllprmtSetCall's depends on whether a window is given.
    const char* exchange;  // "S2F111 → S2F112", "S1F67 (no reply)", "" when nothing is sent
    // The span takes its length from the array it is built from, so a row added to a result set is
    // picked up without a count to update. Every real member has at least one row; the end
    // marker's span is empty.
    std::span<const ResultDoc> results;
    TimeBound time;
    // Sizes are in the unit the text names: bytes for `buf`, array elements for `dt` and `dtp`. A
    // row may refer to another one, as PfldGetCall's does to PrmtGetCall's, so it does not always
    // stand alone.
    const char* room;  // the room its array and string arguments need; "" when none
};

// An event has no result, time or room to describe, so three texts are enough. The argument names
// quoted in them are those of kEventTable; no check ties the two together, so a renamed parameter
// must be changed here by hand.
struct EventDoc {
    const char* name;  // as in the event table, in its order; nullptr ends
    // May name more than one source: Display comes from either of two messages, and Dtmgr also
    // from a change of the link with no message behind it.
    const char* from;  // the handler's message (or the link's change) behind it
    const char* when;  // when it fires and what its arguments carry
};

namespace member_docs {

// Result sets shared by several members.
inline constexpr ResultDoc kAcknowledged[] = {
    {"0", "the handler accepted"},
    {"1",
     "refused: the link is down (before the handler's announcement, or link status 4), "
     "the request flag was not obtained within 1 s, or no reply within 50 s (or a link "
     "status arrived during the wait); also a handler's own code 1"},
    {"2", "the send was refused (a negative length)"},
    {"other", "the handler's acknowledge code, passed through unchanged"},
};
// For members whose outcome is the arrival of data: OnlineRequestCall, TempdtRequestCall and
// SttdtRequestCall. Unlike kAcknowledged it has no "other" row, because no handler code is passed
// through.
inline constexpr ResultDoc kAnswered[] = {
    {"0", "the reply came"},
    {"1",
     "refused: the link is down, the request flag was not obtained within 1 s, or no reply "
     "within 50 s (or a link status arrived during the wait)"},
    {"2", "the send was refused"},
};
// Differs from kAnswered in its first row alone: 0 means that a reply arrived, not that the
// handler agreed to start or stop. Rows 1 and 2 repeat kAnswered's text, so a change to one set
// belongs in the other too.
inline constexpr ResultDoc kStartStop[] = {
    {"0", "the reply came (the handler's acknowledge byte is not examined)"},
    {"1",
     "refused: the link is down, the request flag was not obtained within 1 s, or no reply "
     "within 50 s (or a link status arrived during the wait)"},
    {"2", "the send was refused"},
};
// Stands for the members whose table entry has ResultType::None. One explicit row keeps their
// result list from being empty.
inline constexpr ResultDoc kNoResult[] = {
    {"(none)", "the member returns nothing"},
};
// `flg` is tested before anything is sent, so `flg` 4 answers 0 with no wait. All later failures
// share the code 255; the caller cannot tell a dead link from a late reply by the result.
inline constexpr ResultDoc kCurrentStatus[] = {
    {"W[flg]", "the status word `flg` (0..3) as the handler's S1F102 set it"},
    {"0", "`flg` outside 0..3: nothing sent"},
    {"255",
     "the link is down, the request flag was not obtained, the send was refused or no "
     "reply came in time"},
};
// Worked example: with W[0] = 5, `sw` 1 and `bit` 2 give 7; from 5 again, `sw` 2 and `bit` 1 give
// 4; `sw` 0 gives 5 and changes nothing.
inline constexpr ResultDoc kStatusRead[] = {
    {"W[flg]",
     "the status word `flg` after the change: `sw` 1 sets the bits of `bit`, 2 clears "
     "them, anything else reads only"},
    {"0", "`flg` outside 0..3"},
};
// Codes 13 and 14 leave the control in different states. After a 13 for a dead link the new value
// stays in the control although the handler never received it; after a 14 the old value is back.
// Codes 2 to 4 come from checks made before sending, so the handler has seen nothing.
inline constexpr ResultDoc kPanelSet[] = {
    {"0",
     "accepted by the handler (or the parameter's after-change routine's result), or "
     "accepted in the control only (a type-12 parameter: nothing is sent)"},
    {"1", "wrong type; or the handler refused with 1"},
    {"2", "access level too low (tested only with a window in `hwnd`); nothing sent"},
    {"3", "below the minimum, or text too short; nothing sent"},
    {"4", "above the maximum, or text too long; nothing sent"},
    {"13",
     "no text, or a text of 64 characters or more; or the link is down (the new value "
     "stays in the control, unsent); or the handler's reply had no Boolean item"},
    {"14",
     "the request flag was not obtained, or no reply within 50 s (the old value is put "
     "back)"},
    {"16 and up",
     "refused by the page's check routine (\"Result codes of the pages\" "
     "below)"},
};
// The rows separate refusals made before sending (2, and the enter routine's 1, 16 and up) from
// those met on the way or given by the handler. For 13 and for the handler's own result word the
// previous page is current again, so a caller that tracks the page must not assume `pg` after a
// nonzero answer.
inline constexpr ResultDoc kPageSet[] = {
    {"0",
     "the handler confirmed the page and its member words (or the page's refresh "
     "routine's result)"},
    {"2", "access level too low; nothing sent"},
    {"13", "the link is down (the previous page is current again)"},
    {"14",
     "the request flag was not obtained, or no reply (or one without its I2 item) within "
     "50 s"},
    {"1, 16 and up", "the page's enter routine refused; nothing sent"},
    {"other", "the handler's result word (`dtp[0]`); the previous page is current again"},
};
// Shared by PrmtGetCall and PfldGetCall. Scaled types come back as integers: 1.25 with a scale of
// 100 is returned as 125, with the readable form in `ptr`. For type 3 the low byte is
// sign-extended, so 0xFF reads as -1. A stored value of zero also returns 0, the same answer as
// for a page without a table.
inline constexpr ResultDoc kRead[] = {
    {"`sw` 0", "the parameter's type code (1..12); `ptr` is not touched"},
    {"`sw` other",
     "by type: text (2) its length, with the text in `ptr`; 3 the signed low byte; "
     "4, 5, 12 the value; 6..11 the value scaled by 10, 100 or 1000, with its "
     "fixed-point text in `ptr`"},
    {"0", "no table for the page, or type 0 or 1"},
};
// An unknown `sw` is answered with 0 and not with an error code, so the caller has to pass 0 or 1
// to get a page number.
inline constexpr ResultDoc kPageGet[] = {
    {"`sw` 0", "the current page"},
    {"`sw` 1", "the previous page"},
    {"0", "any other `sw`"},
};
// The words are counted from 1. They are the ones PageSetCall sends after the page number, and its
// reply brings them back in `dtp[2]` to `dtp[4]`, behind the result and the page.
inline constexpr ResultDoc kPageMem[] = {
    {"`sw` 1..3", "member word 1, 2 or 3 of the current page's record"},
    {"0", "any other `sw`"},
};
// A 0 does not prove that a routine ran, since a key without one answers the same. Test for 32767
// before treating a code as a refusal, because it also lies in the range "16 and up"; it is the
// largest value the member's short result can hold.
inline constexpr ResultDoc kPageFnc[] = {
    {"0",
     "the key's routine accepted, or a key that does nothing: the page has no keys, or "
     "`num` is past its list"},
    {"16 and up", "the key's routine refused (\"Result codes of the pages\" below)"},
    {"32767", "this key's routine is not built into the control yet"},
};
// The caller repeats the call while the answer is positive. If every block is filled, a file of
// 5000 bytes answers 2044, 2044, 912 and then 0. Stopping at the first short block would leave out
// the call that sends the end of the file.
inline constexpr ResultDoc kFile[] = {
    {"1..2044", "the file bytes this call sent (one block); call again with an empty name"},
    {"0", "the end of the file was sent: the download is complete"},
    {"-1",
     "the file could not be opened (a regular file only), no download is open, a read "
     "failed, or the board did not take the block (the file is then closed)"},
};
// A result of 0 says the command was well formed, not that it worked; the outcome has to be read
// from `dt`. For 0x8A000005 bit 31 is set, (dt >> 24) & 0x7F is 10 and dt & 0xFFFFFF is 5. The
// mask after the shift is needed because bit 31 makes a signed 32-bit value negative.
inline constexpr ResultDoc kDcmnd[] = {
    {"0",
     "a valid command; its outcome is in `dt` (bit 31 a flag, bits 24..30 the status code, "
     "bits 0..23 the value) and in the status line in `buf`: code 11 \" Unknown Err\" when "
     "the link is down, 10 \" TimeOut Err\" when the flag, the send or the reply failed"},
    {"1",
     "not a command (a letter and three digits); nothing sent, `dt` 0, the line ends in "
     "\"  Code Error\""},
};
// The same number means different things with and without a window, so read it together with
// `hwnd` and `dt`. The size query passes through a short: 40000 bytes arrive as -25536, and
// masking with 0xFFFF gives 40000 again. A size of 65536 or more cannot be recovered from the
// result.
inline constexpr ResultDoc kAllprmt[] = {
    {"0",
     "with a window: the handler accepted the download (the file name slot becomes "
     "`name`)"},
    {"1", "with a window: the link is down, the flag was not obtained or no reply in time"},
    {"other", "with a window: the handler's acknowledge code"},
    {"n",
     "without a window: `dt` 0 the size in bytes (low 16 bits); 11..13 the records "
     "exported; 1..3 the records imported (`data[0]`); any other `dt` the length of the "
     "operation data report"},
};
// Used by DtmgrFuncCall and AbnormalDutCall. For the latter the result says nothing about the
// table; the number of devices is the first value written to `dt`, and 0 there means that no
// triples follow.
inline constexpr ResultDoc kZero[] = {
    {"0", "always"},
};
// Message is a property, so a host may assign to it, but the assignment has no effect on what is
// read back.
inline constexpr ResultDoc kMessage[] = {
    {"1124", "the notification message number, whatever was written"},
};
// Read it after the control is active on its form. Passing the earlier 0 on to DtmgrInitCall would
// stop the link instead of starting it.
inline constexpr ResultDoc kHandle[] = {
    {"HWND",
     "the control's window once it is active on a form; 0 before (writing changes "
     "nothing)"},
};

// For members that work on the control's own state. The two texts differ although the bound is the
// same on both boards. Unlike a result set, a time bound is copied into the row, though its texts
// are still shared.
inline constexpr TimeBound kAtOnce{"at once (no board access)", "at once"};
// b is the number of blocks sent and T the wait for the reply, 50 s here. For one block that makes
// 1 + 1 + 50 = 52 s locally and 3 + 2 + 50 + 3 = 58 s on a socket. AllprmtSetCall follows the same
// formula: its 186 blocks give 1 + 186 + 50 = 237 s and 3 + 372 + 50 + 3 = 428 s. A change to one
// of these waits therefore touches several texts.
inline constexpr TimeBound kRequest{"claim 1 s + b × 1 s + T: 52 s for one block",
                                    "claim 3 s + b × 2 s + T + 3 s: 58 s for one block"};
// Split from kRequest because a long lot text can spill into a second block. With b = 2 the
// formulas give 1 + 2 + 50 = 53 s locally and 3 + 4 + 50 + 3 = 60 s on a socket, so a caller's
// timeout should not rest on the one-block totals.
inline constexpr TimeBound kLotRequest{
    "claim 1 s + b × 1 s + T: 52 s for one block (b = 2 for a lot text too long for one)",
    "claim 3 s + b × 2 s + T + 3 s: 58 s for one block"};

// In the dispatch table's order; ends with an entry without a name.
// clang-format off
inline constexpr std::array<MemberDoc, 32> kMemberDocs{{
    {"Message", "Reads the number of the window message that carries notifications to the "
     "control's window.", "", kMessage, kAtOnce, ""},
    {"Handle", "Reads the control's window, to be passed to `DtmgrInitCall`.", "", kHandle,
     kAtOnce, ""},
    {"DtmgrInitCall", "`param` nonzero (the control's `Handle`) starts the link: a running link "
     "thread is told to end, the new one opens and resets the board, and the handler announces "
     "itself (`Dtmgr` 0, 0, 322, id, 0). 0 stops the link. Returns at once, without waiting on "
     "the board. On the simulated board the module also starts its own handler.",
     "board reset; the handler's S1F65 → S1F66", kNoResult,
     {"at once (with 0 the link thread ends at its next cycle; with a window the running link "
      "thread ends at its next cycle, and the new one waits for it, then opens and resets the "
      "board)",
      "at once (the new link thread connects, ≤ 1 s, and waits for the first answer, ≤ 1 s)"},
     ""},
    {"OnlineRequestCall", "The host's own identification exchange on an open connection: sends "
     "its four identification texts and receives the handler's into `string`.",
     "S1F65 → S1F66", kAnswered, kRequest,
     "`buf` gets the items when it has room for them: 70 bytes; `string` 16 bytes for each text "
     "the handler returns (64 for four): "
     "they arrive as NUL-terminated 8-bit texts at byte offsets 0, 16, 32, 48"},
    {"OfflineRequestCall", "Tells the handler the host goes offline. No reply is awaited; "
     "the link stays up. While the link is down it sends nothing.", "S1F67 (no reply)", kNoResult,
     {"one block write: 1 s", "2 s"}, ""},
    {"StatusReadCall", "Reads, sets or clears bits of status word `flg` kept in the control; "
     "nothing is sent.", "", kStatusRead, kAtOnce, ""},
    {"CurrentStatusCall", "Asks the handler for its eight status bytes and returns status word "
     "`flg` built from them.", "S1F101 → S1F102", kCurrentStatus, kRequest,
     "`buf` gets the items when it has room for them: 10 bytes"},
    {"StartRequestCall", "Asks the handler to start (B[1] = the low byte of `stt`); on the reply "
     "sets bits `stt` AND 3 of status word 0.", "S2F101 → S2F102", kStartStop, kRequest,
     "`buf` gets the items when it has room for them: 3 bytes"},
    {"StopRequestCall", "Asks the handler to stop (B[1] = the low byte of `stp`); on the reply "
     "clears bits `stp` AND 3 of status word 0.", "S2F103 → S2F104", kStartStop, kRequest,
     "`buf` gets the items when it has room for them: 3 bytes"},
    {"LotsttRequestCall", "Starts a lot: sends L,2 { A `lot`, U4 `dt` }.", "S2F111 → S2F112",
     kAcknowledged, kLotRequest, "`buf` gets the items when it has room for them: 10 bytes + "
     "the lot text"},
    {"LotsttCancelCall", "Cancels a lot start: sends A `lot`.", "S2F115 → S2F116", kAcknowledged,
     kLotRequest, "`buf` gets the items when it has room for them: 2 bytes + the lot text"},
    {"LotendRequestCall", "Ends a lot: sends A `lot`.", "S2F119 → S2F120", kAcknowledged,
     kLotRequest, "`buf` gets the items when it has room for them: 2 bytes + the lot text"},
    {"PanelswMaskCall", "Masks the handler's panel switches: sends B[1] = the low byte of `sw`.",
     "S2F137 → S2F138", kAcknowledged, kRequest, "`buf` gets the items when it has room for "
     "them: 3 bytes"},
    {"RetestRequestCall", "Asks the handler to retest (a header-only block).",
     "S2F141 → S2F142", kAcknowledged, kRequest, ""},
    {"SttdtClearCall", "Clears statistics: sends L,2 { U1 `dt`, U1 `kind` }.",
     "S6F101 → S6F102", kAcknowledged, kRequest, "`buf` gets the items when it has room for "
     "them: 8 bytes"},
    {"AllprmtSetCall", "With a window in `hwnd`: downloads the whole parameter set to the "
     "handler (about 170 blocks, laid out in the control's own buffer; `buf` and `type` are not "
     "used). Without one it works on `data` alone, by `dt`: 0 the size query, 11..13 the export "
     "of one page group, 1..3 the import of records, any other value the operation data report "
     "as text.",
     "with a window: S7F23 → S7F24; without one: nothing", kAllprmt,
     {"with a window: 1 s + b × 1 s + T: up to 237 s while the board stays busy for every block "
      "(b about 170, at most 186); without one: at once",
      "with a window: up to 428 s for a peer that answers every exchange just inside its "
      "deadline; a peer that misses one ends the send at once"},
     "`data`: the first of an array of longs. Without a window the caller provides room for "
     "what it asks: the size query's figure plus 4 bytes for an export (`dt` 11..13), and "
     "28,000 bytes for an operation data report, which is never written past; an import reads "
     "`data[0]` records"},
    {"PrmtSetCall", "Changes parameter `fld` of page `pg` to the text `txt`: the control checks "
     "and stores the value (with the access level when `hwnd` is a window), sends it and puts "
     "the old value back when the handler refuses.",
     "S7F65 → S7F66", kPanelSet, kRequest,
     "`buf` gets the items when it has room for them: 12 bytes + the text (16 for a number)"},
    {"PageSetCall", "Enters page `pg` in the control and asks the handler to show it: sends "
     "I2[4] { page, member words 1..3 }; the reply's five words come back in `dtp`.",
     "S2F155 → S2F156", kPageSet, kRequest,
     "`dtp`: the first of an array of **5** shorts (result, page, member words 1..3); the "
     "control writes those five. `buf` gets the items when it has room for them: 10 bytes"},
    {"PrmtGetCall", "Reads parameter `fld` of page `pg` from the control's panel model: its "
     "value, and its text into `ptr`; nothing is sent.", "", kRead, kAtOnce,
     "`ptr` a string with room for the value's text"},
    {"PfldGetCall", "As `PrmtGetCall`, on the page's display fields.", "", kRead, kAtOnce,
     "as `PrmtGetCall`"},
    {"PageGetCall", "Reads the current or the previous page.", "", kPageGet, kAtOnce, ""},
    {"PageMemCall", "Reads a member word of the current page's record.", "", kPageMem, kAtOnce,
     ""},
    {"PageFncCall", "Runs function key `num` of page `pg` in the control (a negative `num` runs "
     "key 0).", "", kPageFnc, kAtOnce, ""},
    {"DtmgrFileCall", "Downloads a file to the machine controller, one block a call: first "
     "with the file's name (a name that opens, a regular file only, starts a new download and "
     "closes an unfinished one; a FIFO, a device or a directory is refused at once and stderr "
     "says which; a name that cannot be opened answers -1 and leaves the unfinished download "
     "open, so the next call with an empty name goes on with it), then with an empty name "
     "until it answers 0 or -1. While the link is down the refused transfer answers -1.",
     "one long transfer a call", kFile,
     {"1 s + reading the file", "2 s + reading the file"}, ""},
    {"TempdtRequestCall", "Asks the handler for its temperatures (a header-only block); the "
     "reply's values are written into `dt`, one per element of the reply.",
     "S2F131 → S2F132", kAnswered, kRequest,
     "`dt`: the first of an array of shorts. The control writes one value per element of the "
     "handler's reply and never more than **119**, the most one reply can carry (it is read from "
     "one block of 243 data bytes, in which the list header, each element's header and two "
     "bytes a value leave room for 119 values: an L,1 of one I2[119]). Give it room for 119 "
     "shorts"},
    {"DcmndExecCall", "Sends a direct command to an I/O point of the handler (`dcmnd`: a letter "
     "and three digits, with the argument `sw`); the handler's 32-bit result word arrives in "
     "`dt` and a status line (the point's name, the command and the status text) in `buf`.",
     "S2F159 → S2F160", kDcmnd,
     {"1 s + 1 s + T (T by the command's letter: A 60 s, B 30 s, C 180 s, I 3 s, R 240 s, any "
      "other 30 s): up to 242 s", "up to 248 s"},
     "`buf` receives the status line, cut to the string's length; `dt` one long"},
    {"SttdtRequestCall", "Asks the handler for statistics set `dt`, item `kind` (sends L,3 { U1 "
     "`dt`, U1 `kind`, A lot name }); the answer goes to the control's statistics store, read "
     "back through `AllprmtSetCall`'s operation data report.",
     "S6F103 → S6F104", kAnswered, kRequest, "`buf` gets the items when it has room for them: "
     "25 bytes"},
    {"DtmgrFuncCall", "Does nothing.", "", kZero, kAtOnce, ""},
    {"AlarmresetRequestCall", "Resets the handler's alarm (a header-only block).",
     "S2F143 → S2F144", kAcknowledged, kRequest, ""},
    {"AbnormalDutCall", "Copies the table of abnormal devices of the handler's last S5F103 "
     "report into `dt`: the count n, then n triples. Nothing is sent.", "", kZero, kAtOnce,
     "`dt`: the first of an array of longs; the control writes 3n + 1 values, never more than "
     "**193** (n is at most 64). Give it room for 193 longs"},
    {"AboutBox", "Shows the About box and returns when it is closed.", "", kNoResult,
     {"until the dialog is closed", "the same"}, ""},
    {nullptr, nullptr, nullptr, {}, {nullptr, nullptr}, nullptr},
}};

// Ten events and the end marker, each at index dispid - 1; a new event needs its row at the same
// place in both tables. For Alarm, a code of 0x02030007 splits into `kind` 2, `unit` 3 and `num`
// 7.
inline constexpr std::array<EventDoc, 11> kEventDocs{{
    {"Start", "S2F105", "The handler started; `dt` is the report's byte (0..255)."},
    {"Alarm", "S5F101", "The handler reported an alarm with a nonzero alarm code: `kind` (bits "
     "24..31 of the code), `unit` (bits 16..23) and `num` (bits 0..15) name it, `dt` and `add` "
     "are the report's two further words. The status bytes it carries are taken first."},
    {"Display", "S2F151, S7F67", "The handler reported a display change, or set a parameter "
     "remotely: `typ`, `pg`, `fld`, `sw` and the values `dt`, `add`. With `typ` 2 field `fld` "
     "of page `pg` already holds `dt`. A report with `fld` -1 fires nothing."},
    {"Dtmgr", "S1F65; the link", "The handler announced itself: (0, 0, 322, id, 0) with id the "
     "number its first identification text begins with (12345 for the simulated handler); it "
     "is the first event after `DtmgrInitCall` and comes again after a link down. A link status "
     "1, 2, 4 or 5 fires it with the status in the first four arguments and 0: (4, 4, 4, 4, 0) "
     "is a link down."},
    {"Fstop", "S5F103", "The handler reported abnormal devices; `cnt` is 0, and "
     "`AbnormalDutCall` already reads the new table when it fires."},
    {"Lotend", "S2F117", "The handler ended a lot: `dt` the report's byte, `cnt` and `max` its "
     "two words (the lot run's handler sends 322 and 500)."},
    {"Pgset", "S2F155", "The handler changed the page and the control could enter it: `pg`."},
    {"Stop", "S2F107", "The handler stopped; `dt` is the report's byte."},
    {"Tmpalm", "S2F135", "A temperature alarm; `dt` is the report's byte (a report with 0 "
     "fires nothing)."},
    {"Sttdt", "S6F105", "A statistics notice: `kind`, `num` and the two counts `lotd`, `acmd` "
     "the notice carries."},
    {nullptr, nullptr, nullptr},
}};
// clang-format on

}  // namespace member_docs
using member_docs::kEventDocs;
using member_docs::kMemberDocs;

// Every member and event is documented, in the tables' order.
constexpr bool MemberDocsMatchTheTables() {
    // The bound is inclusive on purpose: kDispatchCount leaves out the end marker, so index 31 is
    // the marker row and is compared as well. A documentation table that ends too early or too
    // late is found this way.
    for (std::size_t i = 0; i <= kDispatchCount; ++i) {
        const char* doc = kMemberDocs[i].name;
        const char* member = kDispatchTable[i].name;
        // Exactly one null name means that one table has ended before the other. Once this test
        // has passed, a non-null `doc` implies a non-null `member`, which the next line depends
        // on.
        if ((doc == nullptr) != (member == nullptr)) return false;
        // The string_view makes this a comparison of characters; two plain `const char*` values
        // would compare addresses. It must not be built from a null pointer, hence the test on
        // `doc` for the marker row.
        if (doc != nullptr && std::string_view(doc) != member) return false;
    }
    // The same walk for the events, again including the marker, at index 10.
    for (std::size_t i = 0; i <= kEventCount; ++i) {
        const char* doc = kEventDocs[i].name;
        const char* event = kEventTable[i].name;
        if ((doc == nullptr) != (event == nullptr)) return false;
        // Case counts here, unlike in FindEventByName, so "dtmgr" for "Dtmgr" fails the check.
        if (doc != nullptr && std::string_view(doc) != event) return false;
    }
    // Catches what the loops cannot see: rows behind the marker. A kMemberDocs of 33 entries with
    // its marker at index 31 would pass the loop and fail here.
    return kMemberDocs.size() == kDispatchTable.size() && kEventDocs.size() == kEventTable.size();
}
// Evaluated by the compiler, so a mismatch stops the build of every source that includes this
// header and costs nothing at run time. A documentation array shorter than its table also fails,
// since an index past its end is not allowed in a constant expression.
static_assert(MemberDocsMatchTheTables(), "a member or event without its documentation");
