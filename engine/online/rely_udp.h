// Reliable UDP: a checksum, sequence numbers, duplicate suppression, acknowledgements and
// resending over a socket's datagrams, switched on per socket.
//
// Datagram (little-endian): u32 CRC-32 (the engine's, no final inversion) of bytes 4 to the end,
// u32 type (0 plain, 1 reliable, 2 acknowledgement; the low byte counts), then for type 0 the
// payload at 8; for types 1 and 2 the sequence number at 8 and from 12 the payload or the u32
// numbers acknowledged.
#pragma once

#include <cstdint>

constexpr uint32_t kRelyPlain = 0;
constexpr uint32_t kRelyReliable = 1;
constexpr uint32_t kRelyAck = 2;
constexpr int32_t kRelyRing = 255;
constexpr int32_t kRelyMaxResends = 10;
constexpr int32_t kRelyMaxPeers = 1024;
constexpr float kRelyAckInterval = 1.0f;     // seconds
constexpr float kRelyResendInterval = 3.0f;  // seconds

// Payload bytes sent, or a negative result (-4: 12 bytes or fewer went out).
int64_t RelyUDP_Send(int32_t slot, const char* host, int port, const uint8_t* payload, int64_t size);
// The payload's offset in the datagram, or -1 when it is consumed or discarded.
int64_t RelyUDP_Receive(int32_t slot, const uint8_t* datagram, int64_t size, const char* address, int port);
// Whether the number is new from that peer.
bool RelyUDP_RecordSequence(int32_t slot, const char* address, int port, uint32_t sequence);
// Frees the pending datagram of that number sent to that address, port and socket.
bool RelyUDP_Acknowledge(uint32_t sequence, const char* address, int port, int32_t slot);
// The timer step: acknowledgements due, resends due.
void RelyUDP_Tick();
// The socket of the slot is gone: its pending datagrams are dropped and its peers forgotten.
void RelyUDP_DropSocket(int32_t slot);
// Back to the state of a new process (counter 1, no peers, nothing pending).
void RelyUDP_Reset();
int32_t RelyUDP_PendingCount();
int32_t RelyUDP_PeerCount();
