// kova publish: the module's readings, its link and its availability
// on an MQTT broker, with Home Assistant discovery, and (with
// --allow-commands) the mode and target requests from MQTT. The port is read
// on this thread as kova monitor reads it; the broker is served by the
// publisher's thread (publish/publish_thread.h).
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <climits>
#include <cstdlib>
#include <memory>

#include "cli/exit_codes.h"
#include "cli/port_session.h"
#include "cli/stop_request.h"
#include "cli/values.h"
#include "command.h"
#include "publish/module_requests.h"
#include "publish/publish_thread.h"
#include "publish/settings.h"
#include "serial/port.h"

namespace kova::tool {
namespace {

// At the end, "offline" and what is queued are waited for this long at most.
constexpr std::chrono::milliseconds kFinishBound{5000};
// The upper limit for --queue, in messages.
constexpr long long kMostQueued = 10'000'000;
// The module sends a data frame every second in each of its modes: three
// missed in a row make the readings stale.
constexpr long long kDefaultStaleAfter = 3;
// The upper limit for --stale-after: one day in seconds.
constexpr long long kMostStaleAfter = 86'400;

// The options as typed. The numbers stay text so that RunPublish can parse them, check their range
// and quote the offending text in its own messages; the defaults go through the same checks.
struct PublishOptions {
  std::string port;
  std::string broker;
  std::string id;
  std::string topicPrefix = "kova";
  std::string discoveryPrefix = "homeassistant";
  std::string qos = "1";
  std::string username;
  std::string passwordFile;
  std::string password;             // only to refuse it
  // Lets RunPublish ask whether --password was given at all, which the string could not tell for
  // an empty value.
  CLI::Option* passwordOption = nullptr;
  std::string caFile;
  bool allowCommands = false;
  std::string queue = "10000";
  bool reconnect = false;
  std::string staleAfter = std::to_string(kDefaultStaleAfter);
  bool retryRefused = false;
};

// The machine's name, one ingredient of the default id. When the system does not give it, "kova"
// stands in, so the result is usable in either case.
std::string HostName() {
#ifdef _WIN32
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // Goes in as the capacity of the buffer, terminating null included.
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return "kova";
#else
  char name[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is offered and the array starts zeroed, so the name ends in a
  // null even if the system cuts it short without writing one.
  if (gethostname(name, sizeof name - 1) != 0) return "kova";
#endif
  return name;
}

// Runs in three stages: check every option, open the port and start the network thread, then loop
// on the port until a stop or a loss. The option checks come first, so a usage error is reported
// without touching the port or the broker.
int RunPublish(const PublishOptions& o) {
  if (o.passwordOption != nullptr && o.passwordOption->count() > 0)
    return Fail(cli::kExitUsage,
                "--password is not taken on the command line (others could read it there): "
                "use --password-file F or KOVA_MQTT_PASSWORD");
  std::string error;
  const auto broker = publish::ParseBrokerUrl(o.broker, error);
  if (!broker) return Fail(cli::kExitUsage, "--broker: " + error);
  const auto queue = cli::ParseCount(o.queue, kMostQueued);
  if (!queue || *queue < 1)
    return Fail(cli::kExitUsage, "--queue: not a whole number of messages from 1: " + o.queue);
  const auto staleAfter = cli::ParseCount(o.staleAfter, kMostStaleAfter);
  if (!staleAfter || *staleAfter < 1)
    return Fail(cli::kExitUsage,
                "--stale-after: not a whole number of seconds from 1 to " + std::to_string(kMostStaleAfter) + ": " +
                    o.staleAfter);
  for (const std::string* prefix : {&o.topicPrefix, &o.discoveryPrefix}) {
    const std::string problem = publish::CheckTopicPrefix(*prefix);
    if (!problem.empty()) return Fail(cli::kExitUsage, problem);
  }
  // Both sources go in, and a null from getenv means that the variable is not set. Which of them
  // was at fault is told below by whether --password-file was given.
  const publish::PasswordResult password =
      publish::ReadPassword(o.passwordFile, std::getenv("KOVA_MQTT_PASSWORD"));
  if (!password.error.empty()) return Fail(cli::kExitUsage, password.error);
  if (password.password && o.username.empty())
    return Fail(cli::kExitUsage, o.passwordFile.empty() ? "KOVA_MQTT_PASSWORD is set: it needs --username"
                                                        : "--password-file needs --username");
  // An id that was not given stays empty here and gets its default once the port is open; one that
  // was given but has nothing left after cleaning is an error.
  std::string id = publish::SanitizeId(o.id);
  if (!o.id.empty() && id.empty()) return Fail(cli::kExitUsage, "--id: empty");

  cli::PortSession session(o.port);
  if (!session.Open()) {
    if (!o.reconnect) return Fail(cli::kExitPort, session.Error());
    // Not there yet (a service started before the converter): waited for.
    Note(session.Error() + "; waiting for it (--reconnect)");
    // No time limit: without a port the wait ends only on a stop, which counts as a clean end.
    // Nothing has been published by then, so there is nothing to take back.
    if (!session.WaitForPort(cli::kReopenInterval, std::nullopt)) return cli::kExitDone;  // stopped
    Note(o.port + " open on " + session.Device());
  }
  PortNotices notices;
  if (o.reconnect) session.Hub().Add(&notices);
  // Has to come after the port is open, because the identity is asked of the session. The topics
  // and the client id below are both built from the result, so it must be settled before them.
  if (id.empty()) {
    // A USB converter's identity follows the module from socket to socket.
    id = publish::DefaultId(session.Identity(), HostName(), o.port);
  }

  publish::PublisherSettings settings;
  settings.id = id;
  settings.topics = publish::MakeTopics(o.topicPrefix, id);
  settings.discoveryPrefix = o.discoveryPrefix;
  // The option's own check lets through only "0" and "1", so everything but "0" means 1.
  settings.qos = o.qos == "0" ? 0 : 1;
  settings.allowCommands = o.allowCommands;
  settings.queueCapacity = static_cast<std::size_t>(*queue);
  settings.portName = o.port;
  settings.staleAfter = std::chrono::seconds(*staleAfter);
  settings.retryRefused = o.retryRefused;
  settings.softwareVersion = KOVA_VERSION;

  publish::ConnectSettings connect;
  connect.broker = *broker;
  // A broker keeps one connection per client id and drops the older one when the same id connects
  // again. Two publishers with the same id would therefore push each other off, which is what
  // kTakenOver reports.
  connect.clientId = "kova_" + id;
  connect.username = o.username;
  if (!o.username.empty()) connect.password = password.password;
  connect.caFile = o.caFile;
  // The broker holds this message from the connect on and publishes it itself if the connection
  // ends without a proper disconnect, so availability turns to offline even when this process
  // dies. It is retained, so that later subscribers see it too.
  connect.will = {settings.topics.availability, publish::kOffline, 1, true};

  // The network thread reaches this thread through these two callbacks: the first wakes a wait on
  // the port, the second asks for a stop. Why the network gave up is read from GaveUp() after the
  // loop.
  publish::PublishThread network(connect, settings, [] { serial::CurrentPorts().WakeWaits(); },
                                 [] { cli::RequestStop(); });
  if (!network.Start(error)) return Fail(cli::kExitUsage, error);

  // Ties the two sides together: requests go out through the session's port and replies go back
  // through the network. Both callbacks hold references, so session and network must outlive this
  // object; being declared earlier, they are destroyed after it.
  publish::ModuleRequests requests(
      [&session](const std::uint8_t* bytes, std::size_t count) { return session.Send(bytes, count); },
      [&network](const std::string& payload) { network.Reply(payload); });
  session.Hub().Add(&network);
  session.Hub().Add(&requests);
  // The port was opened before these observers joined the hub, so they could not have seen it
  // happen. The open event is raised by hand to tell them.
  session.Stream().Event(stream::PortEvent::Type::Open, o.port, "", session.Now());

  // Hands the commands queued by the network thread to the requests on this thread, so the port is
  // written from here alone. It is used after each wait and also during Reopen().
  const auto takeCommands = [&] {
    for (const publish::Command& c : network.TakeCommands()) {
      if (c.type == publish::Command::Type::Mode) {
        requests.OnModeCommand(c.mode);
      } else {
        requests.OnTargetCommand(c.tt, c.trh);
      }
    }
    // Runs even when no command came, since a request already under way may have reached its
    // deadline.
    requests.Tick();
  };

  int code = cli::kExitDone;
  for (;;) {
    // The wait lasts no longer than the next deadline of a pending request, so Tick() gets its
    // turn even while the line is silent.
    const cli::PortSession::Wait w = session.WaitOnce(requests.Deadline());
    // Before the result is looked at, so commands that arrived during the wait are taken even if
    // it ended in a stop or a loss.
    takeCommands();
    if (w == cli::PortSession::Wait::kStopped) {
      // Passes on what was received but not yet delivered, while the observers are still in the
      // hub to get it.
      session.Stream().Flush(session.Now());
      break;
    }
    if (w != cli::PortSession::Wait::kLost) continue;
    if (!o.reconnect) {
      // Leaves the loop instead of returning, so that the shutdown below still runs and offline is
      // sent after a loss as well.
      code = Fail(cli::kExitPort, session.Error());
      break;
    }
    // Commands while the port is away are answered with an error: there is
    // no port to send them on.
    if (!session.Reopen(cli::kReopenInterval, std::nullopt, takeCommands)) break;  // stopped
  }
  // The observers leave the hub before Finish(), so no further record or event reaches the network
  // while it delivers its last messages.
  session.Hub().Remove(&requests);
  session.Hub().Remove(&network);
  session.Hub().Remove(&notices);
  // Waits at most kFinishBound; the result tells whether the broker confirmed offline, and is used
  // only if the network had not given up.
  const bool offline = network.Finish(kFinishBound);
  // A network that gave up overrides the code from the loop: the stop it asked for ends the loop
  // with kExitDone, which would otherwise look like a clean end.
  switch (network.GaveUp()) {
    case publish::Fatal::kLoginRefused:
      return Fail(cli::kExitPort, network.GaveUpReason() +
                                      "; check --username and the password (--retry-refused keeps trying)");
    case publish::Fatal::kTakenOver:
      return Fail(cli::kExitTakenOver, publish::TakeoverText(connect.clientId));
    case publish::Fatal::kNone:
      break;
  }
  // The exit code still tells why kova ended.
  if (!offline) Fail(code, "offline not confirmed by the broker");
  return code;
}

}  // namespace

Command AddPublishCommand(CLI::App& app) {
  // Shared with the returned callback: CLI11 writes into these fields after this function has
  // returned, and RunPublish reads them later still.
  auto o = std::make_shared<PublishOptions>();
  CLI::App* sub = AddSubcommand(
      app, "publish", "publish the readings to an MQTT broker (Home Assistant, Node-RED, Grafana)",
      "Topics (PREFIX from --topic-prefix, ID from --id):\n"
      "  PREFIX/ID/state         one JSON object per good data frame (not retained)\n"
      "  PREFIX/ID/availability  online / offline: the port is open (retained; offline is\n"
      "                          also the will)\n"
      "  PREFIX/ID/readings      online / offline: good frames arrive (offline after\n"
      "                          --stale-after seconds without one; retained)\n"
      "  PREFIX/ID/link          link statistics, every 10 s, at port events and at the\n"
      "                          end (\"state\": \"closed\"; retained)\n"
      "  DISCOVERY/sensor/kova_ID_<field>/config  Home Assistant discovery (retained)\n"
      "With --allow-commands: PREFIX/ID/set/mode (0, 1 or 2) and PREFIX/ID/set/target\n"
      "({\"tt\": 25.0, \"trh\": 50.0}) are sent to the module; the reply, or {\"error\": ...},\n"
      "goes to PREFIX/ID/reply. Readings are queued while the broker is away (--queue,\n"
      "the oldest dropped beyond it) and published in order once it is back. The\n"
      "password comes from --password-file or KOVA_MQTT_PASSWORD, never the command line.\n"
      "Ends on Ctrl-C or SIGTERM (exit 0), or when the port is lost (exit 3) unless\n"
      "--reconnect, once the last link and offline are delivered (at most 5 s; a line\n"
      "says so when the broker has not confirmed offline by then). A refused login ends\n"
      "it at once (exit 3) unless --retry-refused; a client id that another client keeps\n"
      "taking over on the broker ends it after three takeovers in a row (exit 6).",
      {cli::kExitDone, cli::kExitUsage, cli::kExitPort, cli::kExitTakenOver}, cli::kUsageHelpPublish);
  AddPortOption(sub, o->port);
  sub->add_option("--broker,-b", o->broker, "mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883, TLS)")
      ->required()
      ->type_name("URL");
  sub->add_option("--id", o->id,
                  "the module's name in topics and the client id kova_ID; default: unique per host "
                  "and port (a USB converter's serial number, else HOST and its socket or port, "
                  "e.g. box7-com3); lowercased, characters outside [a-z0-9_-] become _")
      ->type_name("ID");
  sub->add_option("--topic-prefix", o->topicPrefix, "topic prefix (default kova)")->type_name("PREFIX");
  sub->add_option("--discovery-prefix", o->discoveryPrefix,
                  "Home Assistant discovery prefix (default homeassistant)")
      ->type_name("DISCOVERY");
  sub->add_option("--qos", o->qos, "QoS of state, link and availability: 0 or 1 (default 1)")
      ->check(CLI::IsMember({"0", "1"}))
      ->type_name("Q");
  sub->add_option("--username,-u", o->username, "user name at the broker")->type_name("U");
  sub->add_option("--password-file", o->passwordFile,
                  "file whose one line is the password (else KOVA_MQTT_PASSWORD)")
      ->type_name("F");
  // Registered so that its use gets the explanation in RunPublish instead of an unknown-option
  // error; the empty group keeps it out of the help.
  o->passwordOption = sub->add_option("--password", o->password, "refused: use --password-file")->group("");
  sub->add_option("--cafile", o->caFile, "CA certificate(s) to trust; turns TLS on")->type_name("F");
  sub->add_flag("--allow-commands", o->allowCommands,
                "carry out mode and target commands from PREFIX/ID/set/...");
  sub->add_option("--queue", o->queue, "messages kept while the broker is away (default 10000)")
      ->type_name("N");
  sub->add_option("--stale-after", o->staleAfter,
                  "seconds without a good data frame after which the readings are unavailable "
                  "(default 3: three of the module's one-second frames)")
      ->type_name("S");
  sub->add_flag("--retry-refused", o->retryRefused,
                "keep trying when the broker refuses the login (default: exit 3 at once)");
  sub->add_flag("--reconnect", o->reconnect,
                "wait for a port that is not there yet; when the port is lost, publish offline, "
                "open it again as soon as it is back and go on (another converter on its name is "
                "refused); each on stderr too");
  return {sub, [o] { return RunPublish(*o); }};
}

}  // namespace kova::tool
