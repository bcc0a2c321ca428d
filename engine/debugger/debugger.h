// The remote debugger link: a debugger on this machine connects to a server of ours on
// 127.0.0.1 (started only by "-debugger PORT"), pauses, resumes and steps the game, sets
// breakpoints, evaluates watches and reads the game's state; it receives the console output and
// the profiler's frames. The packets are {0xBE11C0DE, 44, total length, command, data...}; every
// reply is built in the requesting socket's buffer and sent with one send.
#pragma once

#include <cstdint>
#include <string>

class qxSocket;
struct SocketBuffer;

constexpr int32_t kDebugOutputBufferSize = 32768;
// A request longer than this is dropped with a line (the stream reader refuses more anyway).
constexpr int64_t kDebugMaxRequest = int64_t(16) << 20;
// A reply that would grow past this is not sent (a line says so).
constexpr int64_t kDebugMaxReply = int64_t(256) << 20;

// Starts the link's server on 127.0.0.1:port (and the announcements to the same port over
// UDP); false when it could not listen. Debug_InitRemoteInterface calls it for "-debugger PORT".
bool Debug_StartLink(int port);
// Stops the server, the announcements and the keep-alive thread; the link state back to the
// start (tests, shutdown).
void Debug_StopLink();
bool Debug_LinkStarted();

void Debug_Tick();
bool Debug_WaitWhilePaused();
bool Debug_IsConnected();
void Debug_SetConnected(bool on);
void Debug_SetPaused(bool on);
bool Debug_IsPaused();
void Debug_AppendOutput(const char* text);
void Debug_PingIP();
void Debug_DestroyIPSocket();
void Debug_StartKeepAliveThread();
void Debug_StopKeepAliveThread();
float Debug_FpsReal();
// Measures the real frame rate; every frame, whether a link runs or not.
void Debug_MeasureFrame();

// One request of a debugger socket: the reply goes into buffer (the socket's) and is sent on
// the socket; a socket of null only builds the reply (tests, the fuzz target).
void ProcessDebugPacket(qxSocket* socket, SocketBuffer* buffer, const uint8_t* packet, int64_t length);

// Whether the caller runs on the thread that started the link (the game's; the keep-alive
// thread is the other one that handles requests).
bool Debug_OnGameThread();

// Bytes of the last reply built (tests).
int64_t Debug_LastReplySize();
