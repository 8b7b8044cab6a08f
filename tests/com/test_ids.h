// Identifiers of the test server module (test_server.cpp), shared with the
// tests that create it.
#ifndef ORX_TESTS_COM_TEST_IDS_H
#define ORX_TESTS_COM_TEST_IDS_H

#include <guiddef.h>

inline constexpr CLSID CLSID_ComTestCounter = OrxGuid("{85DCCE5E-BD10-4E5F-9862-682FE6E8EE34}");
// Dispatch interface of the counter and its event interface.
inline constexpr IID DIID_ComTestCounter = OrxGuid("{F4459F6A-BE29-41FF-90B0-CD9630123018}");
inline constexpr IID DIID_ComTestCounterEvents = OrxGuid("{91CA043D-DF3F-438E-9AAA-65FA00C07320}");

inline constexpr char kComTestProgId[] = "OrxComTest.Counter.1";
inline constexpr char kComTestProgIdNoVersion[] = "OrxComTest.Counter";

// Counter: method Add(long value) -> long total (DISPID 1); event Changed(long total)
// (DISPID 1), fired by every Add.
inline constexpr long kDispIdAdd = 1;
inline constexpr long kDispIdChanged = 1;

#endif  // ORX_TESTS_COM_TEST_IDS_H
