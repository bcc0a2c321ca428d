// The online services' side of the service interface that the areas below them call.
#include "engine/core/seams/online_registration.h"

#include "engine/core/builtin_registrars.h"
#include "engine/core/seams/online_services.h"
#include "engine/online/http.h"
#include "engine/online/network_builtins.h"
#include "engine/online/request_list.h"
#include "engine/online/steam/steam.h"
#include "engine/online/steam/steam_builtins.h"

namespace {

// Implements the service interface by forwarding its calls to the HTTP, request-list, networking
// and Steam functions, so that lower layers reach them without including their headers.
// Online_RegisterServices installs the single instance and queues the registrars that add the
// built-ins. The leading :: on many calls matters: a member of the same name hides the free
// function, and without it AsyncEvent_PostMap, for one, would call itself without end.
class OnlineServicesImpl final : public OnlineServices {
 public:
  int AsyncLoadMap() override { return AsyncLoad_Map(); }
  void Async_Process(void (*deliver)(int eventNumber)) override {
    // Polled before the requests are walked, so that a request finished by the poll can be
    // delivered in the same call.
    HTTP_PollThreads();
    Handle_AsyncRequests(deliver);
  }
  void AsyncEvent_PostMap(int mapId, int subNumber) override { ::AsyncEvent_PostMap(mapId, subNumber); }
  int32_t AsyncRequest_Add(HTTP_REQ_CONTEXT* record, bool atTail) override { return ::AsyncRequest_Add(record, atTail); }
  void AsyncRequests_Free() override {
    // No record may go while its worker still writes it.
    HTTP_JoinAll();
    ::AsyncRequests_Free();
  }
  bool HTTP_Get(const char* url, int, HTTP_REQ_CONTEXT::ResultCallback result,
                HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* userData) override {
    // The interface's second argument, an unnamed int, is not passed on.
    return ::HTTP_Get(url, result, cleanup, userData);
  }
  bool HTTP_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::ResultCallback result,
                 HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* userData) override {
    return ::HTTP_Post(url, body, result, cleanup, userData);
  }
  bool HTTP_Request(const char* url, const char* method, const char* headers, const char* body, int32_t bodyLength,
                    HTTP_REQ_CONTEXT::ResultCallback result, HTTP_REQ_CONTEXT::CleanupCallback cleanup,
                    void* userData) override {
    return ::HTTP_Request(url, method, headers, body, bodyLength, result, cleanup, userData);
  }
  int32_t AsyncRequest_PeekNextId() override { return ::AsyncRequest_PeekNextId(); }
  // The store's answers come after the sockets'.
  void Network_Step() override {
    // Game events run inside this call, so whatever the handlers change is in place before Steam
    // is processed.
    Network_Process();
    Steam_Process();
  }
  void Network_Shutdown() override { ::Network_Shutdown(); }
  void Steam_Shutdown() override { ::Steam_Shutdown(); }
};

}  // namespace

void Online_RegisterServices() {
  // Static because the service slot is given its address, which must stay valid after this
  // function returns.
  static OnlineServicesImpl services;
  OnlineServiceSlot().Set(&services);
  // The function itself is handed over, not called, so the networking rows are added when the
  // registrars run.
  Runner_AddBuiltinRegistrar("Networking", RegisterNetworkFunctions);
  // Among the "Shaders" rows: after the shader and vertex-format rows, before the push rows.
  Runner_AddBuiltinRegistrar("Shaders", RegisterSteamFunctions, kSteamRegistrarRank);
}
