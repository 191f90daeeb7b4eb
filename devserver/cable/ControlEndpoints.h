#pragma once

// Loopback control endpoints under /__devserver/ for tests and demos (the devserver listens on
// 127.0.0.1 only). Each takes its fields from a JSON body or from the query string.
//
// Acting as a seeded user or agent (`as`: an actor id or a user's e-mail):
//   POST /__devserver/act/send      as, channel_id, content, parent_id?, client_id?  -> {message}
//   POST /__devserver/act/edit      as, channel_id, message_id, content
//   POST /__devserver/act/delete    as, channel_id, message_id
//   POST /__devserver/act/react     as, channel_id, message_id, emoji, remove?
//   POST /__devserver/act/read      as, channel_id, message_id
//   POST /__devserver/act/typing    as, channel_id, status?            (agents: thinking, ...)
//   POST /__devserver/act/presence  as, status? (online|away|offline|"" = back to its connections),
//                                   emoji?, text? (custom status; both empty clear it)
// Faults:
//   POST /__devserver/faults/cable/drop                 close every cable socket abruptly
//   POST /__devserver/faults/cable/disconnect reason?, reconnect?  a "disconnect" frame to every
//                                             socket, then a clean close (default server_restart, true)
//   POST /__devserver/faults/cable/silent     on        stop (true) or resume (false) pings
//   POST /__devserver/faults/cable/refuse     seconds   turn new cable connections away
//   POST /__devserver/faults/cable/gap        count?, mode? ("withhold": logged, not sent live;
//                                             "skip": a seq number left out), channel_id?
//   POST /__devserver/faults/cable/duplicate  count?, channel_id?  the next channel events go out
//                                             twice (channel_id: only that channel's events count)
//   POST /__devserver/faults/rest             status (500|401), count
//   POST /__devserver/faults/expire-tokens              every access token stops working now
//   POST /__devserver/faults/latency          ms        REST replies and cable frames wait this long
//   POST /__devserver/faults/clear                      every switch back to normal
//   GET  /__devserver/faults                            the switches as they stand
// Cable and simulation:
//   GET  /__devserver/cable                             connections, pingIntervalMs, pingTicks
//   POST /__devserver/cable/ping-interval     ms
//   POST /__devserver/sim/missions/:missionId/start     run a mission's script now
//   POST /__devserver/sim/projects/:projectId/start     let a project's agent work its tickets

namespace devserver {

class CableService;
class HttpRouter;
class Server;

class ControlEndpoints
{
public:
    ControlEndpoints(Server &server, CableService &service) : m_server(server), m_service(service) {}
    void registerRoutes(HttpRouter &router);

private:
    void registerActing(HttpRouter &router);
    void registerFaults(HttpRouter &router);

    Server &m_server;
    CableService &m_service;
};

} // namespace devserver
