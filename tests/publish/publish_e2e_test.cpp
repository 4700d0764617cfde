// kova publish against a real mosquitto broker and kova-sim over a pty.
#include <gtest/gtest.h>

#include <set>

#include "cli/kova_process.h"
#include "mqtt_fixture.h"
#include "publish/settings.h"
#include "stream/frame_record.h"

namespace kova::publish::test {
namespace {

using simtest::SimProcess;
using simtest::TempDir;

std::string Field(const std::string& json, const std::string& key) { return simtest::Field(json, key); }

class PublishE2E : public ::testing::Test {
 protected:
  // A password comes only from the cases that set one (kova refuses it
  // without --username).
  PublishE2E() { unsetenv("KOVA_MQTT_PASSWORD"); }

  // A simulator on its own pty link; `args` add to its options.
  bool StartSim(SimProcess& sim, std::vector<std::string> args) {
    args.insert(args.end(), {"--link", link_, "--seed", "7", "--log", simLog_});
    return sim.Start(KOVA_SIM_PATH, args) && sim.WaitLine("kova-sim: link", 5000).has_value();
  }
  bool StartKova(SimProcess& kova, int port, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"publish", "--port", link_, "--broker",
                                  "mqtt://127.0.0.1:" + std::to_string(port), "--id", "Box7 Test"};
    args.insert(args.end(), extra.begin(), extra.end());
    return kova.Start(KOVA_PATH, args);
  }
  // Requests the simulator received (well-formed or not).
  int SimRequests() {
    int n = 0;
    for (const auto& l : simtest::ReadLog(simLog_)) n += l.dir == "rx" ? 1 : 0;
    return n;
  }

  TempDir tmp_;
  const std::string link_ = tmp_.path() + "/COM3";
  const std::string simLog_ = tmp_.path() + "/sim.jsonl";
  const std::string id_ = "box7_test";
  const std::string base_ = "kova/" + id_ + "/";
};

TEST_F(PublishE2E, RefusesBadUsageWithExit2AndPublishesNothing) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.port);
  const std::string passwordFile = tmp_.path() + "/password";
  WriteFile(passwordFile, "file-pw-7\n");
  struct Case {
    std::vector<std::string> args;
    const char* environmentPassword;  // KOVA_MQTT_PASSWORD, unset when null
    const char* said;                 // part of the message, where it is ours
  };
  const std::vector<Case> cases = {
      {{"--broker", "http://127.0.0.1"}, nullptr, "mqtt://"},
      {{"--broker", "tcp://127.0.0.1:1883"}, nullptr, "mqtt://"},
      {{}, nullptr, "--broker is required"},
      {{"--broker", url, "--password", "secret"}, nullptr, "--password is not taken"},
      {{"--broker", url, "--password="}, nullptr, nullptr},
      {{"--broker", url, "--qos", "2"}, nullptr, "--qos"},
      {{"--broker", url, "--queue", "0"}, nullptr, "--queue"},
      {{"--broker", url, "--topic-prefix", "kova/#"}, nullptr, "topic prefix"},
      {{"--broker", url, "--username", "u", "--password-file", tmp_.path() + "/missing"}, nullptr,
       "cannot read the password file"},
      // A password without a user name would go unused: refused, whichever way it came.
      {{"--broker", url, "--password-file", passwordFile}, nullptr, "--password-file needs --username"},
      {{"--broker", url}, "env-pw-7", "KOVA_MQTT_PASSWORD is set: it needs --username"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no --broker" : c.args.back());
    if (c.environmentPassword != nullptr) {
      setenv("KOVA_MQTT_PASSWORD", c.environmentPassword, 1);
    } else {
      unsetenv("KOVA_MQTT_PASSWORD");
    }
    std::vector<std::string> args{"publish", "--port", "/dev/null/none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const clitest::Result r = clitest::RunKova(args, 5000);
    EXPECT_EQ(r.code, 2) << r.err;
    if (c.said != nullptr) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    for (const char* password : {"secret", "file-pw-7", "env-pw-7"})
      EXPECT_EQ(r.err.find(password), std::string::npos) << r.err;
  }
  unsetenv("KOVA_MQTT_PASSWORD");

  // A port that cannot be opened: exit 3, before any connection.
  SimProcess kova;
  ASSERT_TRUE(kova.Start(KOVA_PATH, {"publish", "--port", tmp_.path() + "/nothing", "--broker", url}));
  ASSERT_TRUE(kova.WaitExit(5000));
  EXPECT_EQ(kova.ExitCode(), 3);
  EXPECT_TRUE(sub.Messages().empty());
}

TEST_F(PublishE2E, DiscoveryStateAndLinkRetainedAndOfflineAtACleanExit) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/#", "homeassistant/#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess sim, kova;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));
  ASSERT_TRUE(StartKova(kova, broker.port));
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return CountOn(m, base_ + "state") >= 3; }, 8000));
  ASSERT_TRUE(kova.Stop(8000));
  EXPECT_EQ(kova.ExitCode(), 0);
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, base_ + "availability", "offline"); }, 5000));

  // Mode 0 (short text): T and RH only.
  const auto states = sub.On(base_ + "state");
  for (const auto& s : states) {
    EXPECT_EQ(s.payload.rfind("{\"time\":\"", 0), 0u) << s.payload;
    EXPECT_NE(Field(s.payload, "T"), "");
    EXPECT_NE(Field(s.payload, "RH"), "");
    EXPECT_EQ(s.payload.find("\"AH\""), std::string::npos);
    EXPECT_FALSE(s.retained);
  }

  // What a newcomer (Home Assistant starting later) finds retained.
  Subscriber late(broker.port, {"kova/#", "homeassistant/#"});
  // Nine discovery configs, availability, readings and link.
  ASSERT_TRUE(late.WaitFor([](const auto& m) { return m.size() >= 12; }, 5000));
  const auto retained = late.Messages();
  std::set<std::string> topics;
  for (const auto& m : retained) {
    EXPECT_TRUE(m.retained) << m.topic;
    topics.insert(m.topic);
  }
  for (const char* field : {"temperature", "humidity", "absolute_humidity", "target_absolute_humidity", "dew_point"}) {
    const std::string topic = std::string("homeassistant/sensor/kova_") + id_ + "_" + field + "/config";
    ASSERT_TRUE(topics.count(topic)) << topic;
    const std::string config = late.On(topic).back().payload;
    EXPECT_EQ(Field(config, "unique_id"), std::string("kova_") + id_ + "_" + field);
    EXPECT_EQ(Field(config, "state_topic"), base_ + "state");
    EXPECT_NE(config.find("\"availability\":[{\"topic\":\"" + base_ + "availability\"},{\"topic\":\"" + base_ +
                          "readings\"}],\"availability_mode\":\"all\""),
              std::string::npos)
        << config;
    EXPECT_EQ(Field(config, "state_class"), "measurement");
    EXPECT_NE(config.find("\"device\":{\"identifiers\":[\"kova_" + id_ + "\"]"), std::string::npos);
  }
  for (const char* field : {"frames_ok", "frames_bad", "unreadable_bytes", "queue_dropped"}) {
    const std::string topic = std::string("homeassistant/sensor/kova_") + id_ + "_" + field + "/config";
    ASSERT_TRUE(topics.count(topic)) << topic;
    const std::string config = late.On(topic).back().payload;
    EXPECT_EQ(Field(config, "state_topic"), base_ + "link");
    EXPECT_EQ(Field(config, "entity_category"), "diagnostic");
  }
  EXPECT_EQ(late.On(base_ + "availability").back().payload, "offline");
  EXPECT_EQ(late.On(base_ + "readings").back().payload, "offline");
  // The last link report tells that kova closed the port.
  const std::string link = late.On(base_ + "link").back().payload;
  EXPECT_EQ(Field(link, "port"), link_);
  EXPECT_EQ(Field(link, "state"), "closed");
  EXPECT_GE(std::stoi(Field(link, "frames_ok")), 3);
  EXPECT_EQ(Field(link, "frames_bad"), "0");
  EXPECT_EQ(Field(link, "queue_dropped"), "0");
  EXPECT_NE(Field(link, "last_good"), "null");
}

// The end waits for the broker to acknowledge offline. A broker that does not
// answer (stopped) leaves it unconfirmed: kova says so and keeps its exit code;
// the offline handed over arrives once the broker runs again.
TEST_F(PublishE2E, OfflineUnconfirmedAtTheEndIsSaidOnStderr) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));
  for (const bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "broker stopped" : "broker answering");
    const std::string id = frozen ? "frozen" : "answering";
    const std::string availability = "kova/" + id + "/availability";
    clitest::KovaProcess kova;
    ASSERT_TRUE(kova.Start({"publish", "--port", link_, "--broker", "mqtt://127.0.0.1:" + std::to_string(broker.port),
                            "--id", id}));
    ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, availability, "online"); }, 8000));
    if (frozen) broker.Freeze();
    const auto stopped = NowMs();
    kova.Signal(SIGTERM);
    ASSERT_TRUE(kova.Finish(15000));
    EXPECT_EQ(kova.ExitCode(), 0);
    const bool said = kova.err.find("kova: offline not confirmed by the broker") != std::string::npos;
    EXPECT_EQ(said, frozen) << kova.err;
    if (frozen) {
      EXPECT_GE(NowMs() - stopped, 4500);  // it waited its 5 s
      broker.Resume();
    }
    EXPECT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, availability, "offline"); }, 5000));
  }
}

// Without --id the ID is HOST-PORT (a pty link has no USB identity).
TEST_F(PublishE2E, AKilledPublisherIsOfflineThroughItsWill) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess sim, kova;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));
  ASSERT_TRUE(kova.Start(KOVA_PATH, {"publish", "--port", link_, "--broker",
                                     "mqtt://127.0.0.1:" + std::to_string(broker.port)}));
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string availability = "kova/" + SanitizeId(std::string(host) + "-com3") + "/availability";
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, availability, "online"); }, 8000));
  kill(kova.pid(), SIGKILL);
  ASSERT_TRUE(kova.WaitExit(5000));
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, availability, "offline"); }, 5000));
}

TEST_F(PublishE2E, ASimulatorHangUpPublishesOfflineAndLinkLostThenExit3) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess sim, kova;
  ASSERT_TRUE(StartSim(sim, {"--period", "100", "--hangup-after", "20"}));
  ASSERT_TRUE(StartKova(kova, broker.port));
  ASSERT_TRUE(kova.WaitExit(10000));
  EXPECT_EQ(kova.ExitCode(), 3);
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, base_ + "availability", "offline"); }, 5000));
  EXPECT_TRUE(sub.WaitFor([&](const auto& m) { return LastFieldIs(m, base_ + "link", "state", "lost"); }, 5000));
  EXPECT_GE(sub.On(base_ + "state").size(), 5u);
}

TEST_F(PublishE2E, WithReconnectThePortComesBackOnlineAfterAHangUp) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess kova;
  {
    SimProcess sim;
    ASSERT_TRUE(StartSim(sim, {"--period", "100", "--hangup-after", "15"}));
    ASSERT_TRUE(StartKova(kova, broker.port, {"--reconnect"}));
    ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, base_ + "availability", "offline"); }, 8000));
    ASSERT_TRUE(sim.WaitExit(5000));
  }
  const auto linkState = [&](const char* state) {
    return sub.WaitFor([&](const auto& m) { return LastFieldIs(m, base_ + "link", "state", state); }, 5000);
  };
  EXPECT_TRUE(linkState("lost"));
  const std::size_t before = sub.On(base_ + "state").size();
  SimProcess again;
  ASSERT_TRUE(StartSim(again, {"--period", "100"}));
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, base_ + "availability", "online"); }, 8000));
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return CountOn(m, base_ + "state") >= before + 3; }, 8000));
  EXPECT_TRUE(linkState("open"));
  ASSERT_TRUE(kova.Stop(8000));
  EXPECT_EQ(kova.ExitCode(), 0);
}

TEST_F(PublishE2E, CommandsAreRefusedWithoutAllowCommands) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess sim, kova;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));
  ASSERT_TRUE(StartKova(kova, broker.port));
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return CountOn(m, base_ + "state") >= 1; }, 8000));
  ASSERT_TRUE(sub.Publish(base_ + "set/mode", "1"));
  ASSERT_TRUE(sub.Publish(base_ + "set/target", "{\"tt\": 25.0, \"trh\": 50.0}"));
  // Readings go on meanwhile; none grows longer and nothing reaches the module.
  const std::size_t seen = sub.On(base_ + "state").size();
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return CountOn(m, base_ + "state") >= seen + 10; }, 8000));
  EXPECT_TRUE(sub.On(base_ + "reply").empty());
  EXPECT_EQ(SimRequests(), 0);
  for (const auto& s : sub.On(base_ + "state")) EXPECT_EQ(s.payload.find("\"AH\""), std::string::npos);
}

TEST_F(PublishE2E, CommandsChangeTheModeAndTargetAndMalformedOnesAreAnsweredWithAnError) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess sim, kova;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));
  ASSERT_TRUE(StartKova(kova, broker.port, {"--allow-commands"}));
  const std::string reply = base_ + "reply";
  const auto replies = [&](std::size_t n) {
    return sub.WaitFor([&](const auto& m) { return CountOn(m, reply) >= n; }, 5000);
  };
  const auto stateWith = [&](const char* key, std::size_t after) {
    return sub.WaitFor([&](const auto& m) {
      std::size_t n = 0;
      for (const auto& x : m) {
        if (x.topic == base_ + "state" && n++ >= after && x.payload.find(key) != std::string::npos) return true;
      }
      return false;
    }, 5000);
  };
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, base_ + "availability", "online"); }, 8000));
  ASSERT_TRUE(stateWith("\"RH\"", 0));

  // A malformed payload: an error, and nothing sent.
  ASSERT_TRUE(sub.Publish(base_ + "set/target", "{\"tt\": 25.0}"));
  ASSERT_TRUE(replies(1));
  EXPECT_EQ(sub.On(reply)[0].payload.rfind("{\"error\":\"", 0), 0u) << sub.On(reply)[0].payload;
  ASSERT_TRUE(sub.Publish(base_ + "set/mode", "3"));
  ASSERT_TRUE(replies(2));
  EXPECT_NE(Field(sub.On(reply)[1].payload, "error"), "");
  EXPECT_EQ(SimRequests(), 0);

  // Mode 1 (long text), then 2 (binary): the reply record, then readings with AH.
  ASSERT_TRUE(sub.Publish(base_ + "set/mode", "1"));
  ASSERT_TRUE(replies(3));
  EXPECT_EQ(Field(sub.On(reply)[2].payload, "kind"), "reply");
  EXPECT_EQ(Field(sub.On(reply)[2].payload, "command"), "a");
  std::size_t seen = sub.On(base_ + "state").size();
  ASSERT_TRUE(stateWith("\"DEWP\"", seen));

  ASSERT_TRUE(sub.Publish(base_ + "set/mode", "2"));
  ASSERT_TRUE(replies(4));
  EXPECT_EQ(Field(sub.On(reply)[3].payload, "framing"), "binary");
  EXPECT_EQ(Field(sub.On(reply)[3].payload, "command"), "f");
  seen = sub.On(base_ + "state").size();
  ASSERT_TRUE(stateWith("\"TAH\"", seen + 2));
  bool binaryData = false;
  for (const auto& l : simtest::ReadLog(simLog_)) binaryData |= l.dir == "tx" && l.kind == "data" && l.hex.rfind("23", 0) == 0;
  EXPECT_TRUE(binaryData);

  ASSERT_TRUE(sub.Publish(base_ + "set/target", "{\"tt\": 25.0, \"trh\": 50.0}"));
  ASSERT_TRUE(replies(5));
  const std::string target = sub.On(reply)[4].payload;
  EXPECT_EQ(Field(target, "command"), "c") << target;
  EXPECT_EQ(Field(target, "tt"), "25");
  EXPECT_EQ(Field(target, "trh"), "50");
  EXPECT_EQ(SimRequests(), 3);
}

// Waits until kova's stderr holds `text` (kova still running or not).
bool WaitErr(clitest::KovaProcess& kova, const std::string& text, int ms) {
  const auto end = NowMs() + ms;
  while (kova.err.find(text) == std::string::npos) {
    if (NowMs() >= end) return false;
    kova.Finish(100);  // reads what is there; returns within 100 ms while kova runs
  }
  return true;
}

// Good frames stop (the simulator is stopped in its tracks, the port stays
// open): the readings go offline after --stale-after and come back with the
// next frame; the port's availability stays online.
TEST_F(PublishE2E, ReadingsGoOfflineWhenFramesStopAndComeBackWithTheNext) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess sim, kova;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));
  ASSERT_TRUE(StartKova(kova, broker.port, {"--stale-after", "1"}));
  const std::string readings = base_ + "readings";
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, readings, "online"); }, 8000));
  kill(sim.pid(), SIGSTOP);
  const auto stopped = NowMs();
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, readings, "offline"); }, 5000));
  EXPECT_GE(NowMs() - stopped, 700);  // not before a second without frames (less the last frame's age)
  const std::size_t states = sub.On(base_ + "state").size();
  EXPECT_TRUE(LastIs(sub.Messages(), base_ + "availability", "online"));
  kill(sim.pid(), SIGCONT);
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, readings, "online"); }, 5000));
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return CountOn(m, base_ + "state") > states; }, 5000));
  // The reading came before the entities came back.
  const auto all = sub.Messages();
  std::size_t lastOffline = 0, backOnline = 0, firstState = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].topic == readings && all[i].payload == "offline") lastOffline = i;
  }
  for (std::size_t i = lastOffline; i < all.size(); ++i) {
    if (!firstState && all[i].topic == base_ + "state") firstState = i;
    if (!backOnline && all[i].topic == readings && all[i].payload == "online") backOnline = i;
  }
  EXPECT_LT(firstState, backOnline);
  ASSERT_TRUE(kova.Stop(8000));
  EXPECT_EQ(kova.ExitCode(), 0);
}

// Two kova with one ID (and so one client id): the broker closes the older
// connection each time the other connects. Both back off; the first to see
// three takeovers in a row says why and ends with exit 6, the other goes on.
TEST_F(PublishE2E, TwoPublishersWithOneIdAreToldSoAndOneEndsWithExit6) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  SimProcess simA, simB;
  const std::string linkB = tmp_.path() + "/COM4";
  ASSERT_TRUE(StartSim(simA, {"--period", "200"}));
  ASSERT_TRUE(simB.Start(KOVA_SIM_PATH, {"--link", linkB, "--period", "200"}) &&
              simB.WaitLine("kova-sim: link", 5000).has_value());
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.port);
  Subscriber sub(broker.port, {"kova/shared/state"});
  ASSERT_TRUE(sub.WaitSubscribed());
  clitest::KovaProcess a, b;
  ASSERT_TRUE(a.Start({"publish", "--port", link_, "--broker", url, "--id", "shared"}));
  ASSERT_TRUE(b.Start({"publish", "--port", linkB, "--broker", url, "--id", "shared"}));
  const auto end = NowMs() + 40000;
  clitest::KovaProcess* ended = nullptr;
  while (ended == nullptr && NowMs() < end) {
    if (a.Finish(100)) ended = &a;
    else if (b.Finish(100)) ended = &b;
  }
  ASSERT_NE(ended, nullptr) << a.err << b.err;
  const std::string said =
      "another client with the id kova_shared is connected to the broker; give each kova its own --id";
  EXPECT_EQ(ended->ExitCode(), 6) << ended->err;
  EXPECT_NE(ended->err.find("kova: " + said), std::string::npos) << ended->err;
  // Said once it was seen twice, before the end.
  EXPECT_NE(ended->err.find("kova publish: " + said), std::string::npos) << ended->err;
  clitest::KovaProcess& other = ended == &a ? b : a;
  // The other one is left connected, and its readings go on.
  const std::size_t seen = sub.Messages().size();
  EXPECT_TRUE(sub.WaitFor([&](const auto& m) { return m.size() >= seen + 5; }, 5000));
  EXPECT_FALSE(other.Finish(100));
  other.Signal(SIGTERM);
  ASSERT_TRUE(other.Finish(8000));
  EXPECT_EQ(other.ExitCode(), 0) << other.err;
}

// A converter without a serial number is known by its USB socket, the same on
// every host of a kind: kova runs twice on the same converter, as two hosts
// (a UTS namespace each, with its own host name, and a mount namespace whose
// sysfs shows the pty as that converter in socket 1-1.3; COM3 is the link in
// the ports folder).
TEST_F(PublishE2E, DefaultIdsOfTwoHostsWithOneSocketDiffer) {
  if (!test::Run("unshare -m -u true")) GTEST_SKIP() << "no namespaces here (needs root)";
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/+/availability"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));
  char device[256] = {};
  ASSERT_GT(readlink(link_.c_str(), device, sizeof device - 1), 0);
  const std::string tty = std::string(device).substr(std::string(device).rfind('/') + 1);
  std::set<std::string> ids;
  for (const std::string host : {"hall1-pi", "hall2-pi"}) {
    SCOPED_TRACE(host);
    const std::string usb = "/sys/class/tty/kova-test-usb/1-1.3";
    const std::string script =
        "mount --make-rprivate / && mount -t tmpfs none /sys/class/tty && mkdir -p " + usb + "/1-1.3:1.0 /sys/class/tty/" +
        tty + " && echo 1a86 >" + usb + "/idVendor && echo 7523 >" + usb + "/idProduct && ln -s " + usb +
        "/1-1.3:1.0 /sys/class/tty/" + tty + "/device && hostname " + host + " && KOVA_PORTS_DIR='" + tmp_.path() +
        "' exec '" KOVA_PATH "' publish --port COM3 --broker mqtt://127.0.0.1:" + std::to_string(broker.port);
    SimProcess kova;
    ASSERT_TRUE(kova.Start("/usr/bin/unshare", {"-m", "-u", "sh", "-c", script}));
    const std::string id = host + "-usb_1a86_7523_1-1_3";
    EXPECT_TRUE(sub.WaitFor([&](const auto& m) { return LastIs(m, "kova/" + id + "/availability", "online"); }, 8000));
    ids.insert(id);
    ASSERT_TRUE(kova.Stop(8000));
    EXPECT_EQ(kova.ExitCode(), 0);
  }
  EXPECT_EQ(ids.size(), 2u);
  for (const auto& m : sub.Messages()) EXPECT_NE(m.topic, "kova/usb_1a86_7523_1-1_3/availability");
}

TEST_F(PublishE2E, ARefusedLoginIsSaidAndEndsWithExit3UnlessRetried) {
  Broker broker({false, true});
  ASSERT_TRUE(broker.Ready());
  SimProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));
  const std::string wrong = tmp_.path() + "/wrong";
  WriteFile(wrong, "not the password\n");
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.passwordPort);
  struct Case {
    std::vector<std::string> login;
    const char* said;
  };
  // mosquitto answers a wrong password and a missing user name alike, with
  // "not authorised" (other brokers say "bad user name or password").
  const Case cases[] = {
      {{"--username", "kova", "--password-file", wrong}, "the broker refused the login: not authorised"},
      {{}, "the broker refused the login: not authorised"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args{"publish", "--port", link_, "--broker", url, "--id", "pw"};
    args.insert(args.end(), c.login.begin(), c.login.end());
    clitest::KovaProcess kova;
    ASSERT_TRUE(kova.Start(args));
    ASSERT_TRUE(kova.Finish(8000));
    EXPECT_EQ(kova.ExitCode(), 3);
    EXPECT_NE(kova.err.find(std::string("kova: ") + c.said), std::string::npos) << kova.err;
    EXPECT_NE(kova.err.find("; check --username and the password (--retry-refused keeps trying)"), std::string::npos)
        << kova.err;

    args.push_back("--retry-refused");
    clitest::KovaProcess again;
    ASSERT_TRUE(again.Start(args));
    EXPECT_TRUE(WaitErr(again, std::string("(") + c.said, 8000)) << again.err;
    EXPECT_TRUE(WaitErr(again, "); trying again", 8000)) << again.err;
    EXPECT_FALSE(again.Finish(1500));  // goes on trying
    again.Signal(SIGTERM);
    ASSERT_TRUE(again.Finish(8000));
    EXPECT_EQ(again.ExitCode(), 0);
  }
}

// A TLS connection that fails names its cause from OpenSSL's own error; kova
// keeps trying (a broker's certificate can be mended while it runs).
TEST_F(PublishE2E, TlsFailuresNameTheirCause) {
  Broker broker({true, false, true});
  ASSERT_TRUE(broker.Ready());
  SimProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));
  const std::string otherCa = tmp_.path() + "/other-ca.pem";
  ASSERT_TRUE(test::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=another-ca -keyout '" + tmp_.path() +
                  "/other-ca.key' -out '" + otherCa + "'"));
  const std::string tls = std::to_string(broker.tlsPort);
  struct Case {
    std::string url;
    std::string caFile;
    const char* said;
  };
  const Case cases[] = {
      {"mqtts://127.0.0.1:" + tls, otherCa, "TLS: unknown CA: "},
      // The test certificate is made out to 127.0.0.1 only.
      {"mqtts://localhost:" + tls, broker.CaFile(), "TLS: host name mismatch: the broker's certificate is not made out to localhost"},
      {"mqtts://127.0.0.1:" + std::to_string(broker.expiredPort), broker.CaFile(), "TLS: expired certificate: "},
      {"mqtts://127.0.0.1:" + std::to_string(broker.port), broker.CaFile(), "TLS: protocol: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    clitest::KovaProcess kova;
    ASSERT_TRUE(kova.Start({"publish", "--port", link_, "--broker", c.url, "--cafile", c.caFile, "--id", "tls"}));
    EXPECT_TRUE(WaitErr(kova, c.said, 8000)) << kova.err;
    EXPECT_NE(kova.err.find("OpenSSL: "), std::string::npos) << kova.err;
    EXPECT_EQ(kova.err.find("A TLS error occurred"), std::string::npos) << kova.err;
    EXPECT_EQ(kova.err.find("the connection ended during the handshake"), std::string::npos) << kova.err;
    kova.Signal(SIGTERM);
    ASSERT_TRUE(kova.Finish(8000));
    EXPECT_EQ(kova.ExitCode(), 0);
  }
}

// The readings in the data frames the simulator logged as sent, in order.
std::vector<std::pair<float, float>> SentReadings(const std::string& simLog) {
  std::vector<std::pair<float, float>> sent;
  for (const auto& l : simtest::ReadLog(simLog)) {
    if (l.dir != "tx" || l.kind != "data") continue;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < l.hex.size();) {
      if (l.hex[i] == ' ') { ++i; continue; }
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(l.hex.substr(i, 2), nullptr, 16)));
      i += 2;
    }
    const auto r = stream::MakeFrameRecord(bytes.data(), bytes.size(), {}, {});
    if (r.T && r.RH) sent.emplace_back(*r.T, *r.RH);
  }
  return sent;
}

// The subscriber is away over the broker's restart (its persistent session
// keeps what arrives meanwhile), so that nothing is in flight to it when the
// broker stops: a repeat can then only come from kova's side.
TEST_F(PublishE2E, EveryReadingArrivesOnceInOrderAcrossABrokerRestart) {
  Broker broker;
  ASSERT_TRUE(broker.Ready());
  constexpr int kFrames = 40;
  const std::string clientId = "kova-test-persistent";
  std::vector<Message> received;
  SimProcess sim, kova;
  {
    Subscriber sub(broker.port, {base_ + "state"}, clientId, true);
    ASSERT_TRUE(sub.WaitSubscribed());
    ASSERT_TRUE(StartSim(sim, {"--period", "100", "--frames", std::to_string(kFrames)}));
    ASSERT_TRUE(StartKova(kova, broker.port));
    ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return m.size() >= 8; }, 8000));
    received = sub.Messages();
  }
  ASSERT_TRUE(broker.Stop());
  // Frames keep coming while the broker is away.
  const auto dataFrames = [&] { return simtest::CountLines(simtest::ReadLog(simLog_), "tx", "data"); };
  const int before = dataFrames();
  const auto end = NowMs() + 5000;
  while (dataFrames() < before + 10 && NowMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(broker.Start());
  {
    Subscriber sub(broker.port, {base_ + "state"}, clientId, true);
    // Every frame after the first few: kova opens the port a little after the
    // simulator starts, and what was sent before that is purged at the open.
    const auto allSent = NowMs() + 15000;
    while (dataFrames() < kFrames && NowMs() < allSent) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::size_t wanted = kFrames - 3 - received.size();
    ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return m.size() >= wanted; }, 15000))
        << received.size() + sub.Messages().size() << " of " << kFrames;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a repeat would come now
    ASSERT_TRUE(kova.Stop(8000));
    EXPECT_EQ(kova.ExitCode(), 0);
    const auto rest = sub.Messages();
    received.insert(received.end(), rest.begin(), rest.end());
  }
  // QoS 1 delivers at least once: the one reading whose acknowledgement the
  // stopping broker never sent is sent again after the reconnect, and may
  // then arrive twice, back to back with its own time. Anything more than
  // that one repeat is a fault.
  std::size_t repeats = 0;
  for (std::size_t i = 1; i < received.size();) {
    if (Field(received[i - 1].payload, "time") == Field(received[i].payload, "time") &&
        received[i - 1].payload == received[i].payload) {
      received.erase(received.begin() + static_cast<std::ptrdiff_t>(i));
      ++repeats;
    } else {
      ++i;
    }
  }
  EXPECT_LE(repeats, 1u);
  // What arrived is exactly the frames sent from the first one kova saw on:
  // each once, in order, none missing over the outage.
  const auto sent = SentReadings(simLog_);
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(kFrames));
  ASSERT_GE(received.size(), sent.size() - 3);
  ASSERT_LE(received.size(), sent.size());
  const std::size_t skipped = sent.size() - received.size();
  for (std::size_t i = 0; i < received.size(); ++i) {
    EXPECT_NEAR(std::stod(Field(received[i].payload, "T")), sent[skipped + i].first, 0.001) << i;
    EXPECT_NEAR(std::stod(Field(received[i].payload, "RH")), sent[skipped + i].second, 0.001) << i;
    if (i > 0) {
      EXPECT_LT(Field(received[i - 1].payload, "time"), Field(received[i].payload, "time")) << i;
    }
  }
}

TEST_F(PublishE2E, OverTlsWithTheTestCaAndWithAPasswordFile) {
  Broker broker({true, true});
  ASSERT_TRUE(broker.Ready());
  Subscriber sub(broker.port, {"kova/#"});
  ASSERT_TRUE(sub.WaitSubscribed());
  SimProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--period", "100"}));

  const std::string passwordFile = tmp_.path() + "/password";
  WriteFile(passwordFile, "pa ss:w0rd\n");
  const std::vector<std::vector<std::string>> ways = {
      {"publish", "--port", link_, "--broker", "mqtts://127.0.0.1:" + std::to_string(broker.tlsPort), "--cafile",
       broker.CaFile(), "--id", "tls"},
      {"publish", "--port", link_, "--broker", "mqtt://127.0.0.1:" + std::to_string(broker.passwordPort),
       "--username", "kova", "--password-file", passwordFile, "--id", "pw"},
  };
  for (const auto& args : ways) {
    const std::string state = "kova/" + args.back() + "/state";
    SimProcess kova;
    ASSERT_TRUE(kova.Start(KOVA_PATH, args));
    EXPECT_TRUE(sub.WaitFor([&](const auto& m) { return CountOn(m, state) >= 2; }, 8000)) << args.back();
    ASSERT_TRUE(kova.Stop(8000));
    EXPECT_EQ(kova.ExitCode(), 0);
  }
}

}  // namespace
}  // namespace kova::publish::test
