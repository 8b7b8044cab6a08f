/*
 * windows.h: the subset of the Win32 window-message, timing and thread
 * services that ORX and its hosts use, for platforms without Win32.
 *
 * Names, signatures and layouts follow Win32 so that the same core source
 * builds against the real header. Everything here is provided by the shared
 * library orxplat, so one process has one set of windows, queues and one tick
 * counter whichever module calls it.
 *
 * Sections
 *   1. basic types
 *   2. windows and message queues
 *   3. timing
 *   4. threads
 *   5. extensions of this platform layer (Orx...): queue descriptor,
 *      blocking wait, test clock
 */
#ifndef ORX_PLATFORM_WINDOWS_H
#define ORX_PLATFORM_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ORXPLAT_API __attribute__((visibility("default")))
#else
#define ORXPLAT_API
#endif

#define WINAPI
#define CALLBACK

#ifdef __cplusplus
extern "C" {
#endif

/* 1. basic types ----------------------------------------------------------- */
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef uintptr_t WPARAM; /* pointer-sized, as on Win64 */
typedef intptr_t LPARAM;  /* pointer-sized */
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef WORD ATOM;
typedef void* HANDLE;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef DWORD* LPDWORD;
/* A window handle is a small integer (it fits a 32-bit long) carried in a
   pointer, as the real handles are. */
typedef struct HWND__* HWND;
typedef struct HMENU__* HMENU;
typedef struct HINSTANCE__* HINSTANCE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; /* GetTickCount() when posted */
    POINT pt;   /* always 0, 0 here */
} MSG, *LPMSG;

/* 2. windows and message queues -------------------------------------------- */
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    void* hIcon;
    void* hCursor;
    void* hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014 /* never sent here: windows have no pictures */
#define WM_USER 0x0400

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define GWLP_USERDATA (-21)
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L

ORXPLAT_API ATOM WINAPI RegisterClassA(const WNDCLASSA* wc);
ORXPLAT_API BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
/* Creates a window bound to the calling thread; sends WM_CREATE with a
   CREATESTRUCTA whose lpCreateParams is param. Returns NULL when the class is
   unknown or WM_CREATE returned -1. */
ORXPLAT_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                        DWORD style, int x, int y, int width, int height,
                                        HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
/* Sends WM_DESTROY, then drops the window and every message still queued for
   it. Only the owning thread may destroy a window. */
ORXPLAT_API BOOL WINAPI DestroyWindow(HWND hwnd);
ORXPLAT_API BOOL WINAPI IsWindow(HWND hwnd);
ORXPLAT_API LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
ORXPLAT_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
ORXPLAT_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index);
ORXPLAT_API DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
/* Geometry and visibility are kept, not drawn: nothing is shown on screen. */
#define SW_HIDE 0
#define SW_SHOW 5
#define SW_SHOWNA 8
/* Returns nonzero when the window was visible before the call. */
ORXPLAT_API BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow);
ORXPLAT_API BOOL WINAPI IsWindowVisible(HWND hwnd);
ORXPLAT_API BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
/* The parent given at creation (NULL for a top-level window). */
ORXPLAT_API HWND WINAPI GetParent(HWND hwnd);

/* Any thread. FALSE when the window does not exist (nothing is queued). */
ORXPLAT_API BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/* hwnd NULL posts to the thread's own queue (the message has no window). */
ORXPLAT_API BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
/* Same thread only: calls the window procedure at once. Returns 0 for a
   window of another thread or no window. */
ORXPLAT_API LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/* Looks at the calling thread's queue: hwnd NULL matches any message, else
   only that window's; msgMin..msgMax filters by number (0, 0 = all). */
ORXPLAT_API BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT msgMin, UINT msgMax, UINT remove);
/* Blocks until a matching message arrives; FALSE for WM_QUIT. */
ORXPLAT_API BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT msgMin, UINT msgMax);
ORXPLAT_API BOOL WINAPI TranslateMessage(const MSG* msg);
ORXPLAT_API LRESULT WINAPI DispatchMessageA(const MSG* msg);
/* Returns nonzero when the window was disabled before the call. */
ORXPLAT_API BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable);
ORXPLAT_API BOOL WINAPI IsWindowEnabled(HWND hwnd);

/* 3. timing ----------------------------------------------------------------- */
/* Milliseconds, wrapping at 2^32. Driven by the test clock while it is on. */
ORXPLAT_API DWORD WINAPI GetTickCount(void);
/* Always sleeps in real time. */
ORXPLAT_API void WINAPI Sleep(DWORD milliseconds);

/* 4. threads ---------------------------------------------------------------- */
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define CREATE_SUSPENDED 0x00000004
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

/* security attributes are not supported and must be NULL */
ORXPLAT_API HANDLE WINAPI CreateThread(void* security, size_t stackSize,
                                       LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                                       LPDWORD threadId);
/* Raises the thread's priority as far as the OS grants; TRUE even when the
   OS refused (the thread then runs at normal priority). */
ORXPLAT_API BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
ORXPLAT_API DWORD WINAPI ResumeThread(HANDLE thread);
/* Waits for a thread handle to end. Real time, not the test clock. */
ORXPLAT_API DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
ORXPLAT_API BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
ORXPLAT_API BOOL WINAPI CloseHandle(HANDLE handle);
ORXPLAT_API DWORD WINAPI GetCurrentThreadId(void);

/* 5. extensions of this platform layer ------------------------------------- */
/* A descriptor that is readable while the calling thread's queue holds a
   message, for a host toolkit's event loop (poll, QSocketNotifier). The
   descriptor belongs to the queue; do not read or close it. */
ORXPLAT_API int OrxQueueFd(void);
/* Blocks the calling thread until its queue holds a message, the timeout
   (milliseconds, INFINITE allowed) passes, or the test clock moves. Returns
   TRUE when a message is waiting. While the test clock is on, one call waits
   at most 1 ms of real time, so a loop on GetTickCount makes progress. */
ORXPLAT_API BOOL OrxWaitMessage(DWORD timeoutMs);
/* Hook run by a waiting loop that should let the host process its own
   events (a Qt host pumps its event loop there). NULL removes it. Per thread. */
typedef void (*OrxIdleHook)(void* context);
ORXPLAT_API void OrxSetIdleHook(OrxIdleHook hook, void* context);
ORXPLAT_API void OrxRunIdleHook(void);

/* Test clock: while on, GetTickCount returns a value that moves only when
   OrxClockAdvance is called, plus `step` ms for every GetTickCount read
   (0: only by OrxClockAdvance). Advancing wakes every OrxWaitMessage. */
ORXPLAT_API void OrxClockUseTest(BOOL on, DWORD start, DWORD step);
ORXPLAT_API void OrxClockAdvance(DWORD milliseconds);
ORXPLAT_API BOOL OrxClockIsTest(void);

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_WINDOWS_H */
