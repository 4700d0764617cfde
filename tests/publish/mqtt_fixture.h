// A real mosquitto broker for the tests, started on 127.0.0.1 with free
// ports and its own config file (a plain listener; optionally a TLS listener
// with a test CA made here with openssl, and a listener with a password file
// made with mosquitto_passwd), stopped by its pid; and an MQTT subscriber
// over libmosquitto that records what it receives. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_process.h"

namespace kova::publish::test {

using simtest::NowMs;

// A TCP port that was free a moment ago (bound to port 0, then released).
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

inline bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class Broker {
 public:
  struct Options {
    bool tls = false;
    bool password = false;
    bool expired = false;  // with tls: a listener whose certificate (by the test CA) expired in 2020
  };

  Broker() : Broker(Options{false, false}) {}
  explicit Broker(Options options) : options_(options) {
    dir_ = tmp_.path();
    port = FreePort();
    // As root, mosquitto would drop to its own user, who cannot read this
    // private folder: it stays the user who runs the test.
    const passwd* me = getpwuid(geteuid());
    std::string conf = "user " + std::string(me != nullptr ? me->pw_name : "root") +
                       "\nper_listener_settings true\npersistence true\npersistence_location " + dir_ +
                       "/\nlog_dest file " + dir_ + "/broker.log\nlog_type all\n";
    conf += "listener " + std::to_string(port) + " 127.0.0.1\nallow_anonymous true\n";
    if (options_.tls) {
      MakeCertificates();
      tlsPort = FreePort();
      conf += "listener " + std::to_string(tlsPort) + " 127.0.0.1\nallow_anonymous true\ncafile " +
              CaFile() + "\ncertfile " + dir_ + "/server.pem\nkeyfile " + dir_ + "/server.key\n";
      if (options_.expired) {
        MakeExpiredCertificate();
        expiredPort = FreePort();
        conf += "listener " + std::to_string(expiredPort) + " 127.0.0.1\nallow_anonymous true\ncafile " +
                CaFile() + "\ncertfile " + dir_ + "/expired.pem\nkeyfile " + dir_ + "/server.key\n";
      }
    }
    if (options_.password) {
      passwordPort = FreePort();
      ready_ = ready_ && Run("mosquitto_passwd -c -b '" + dir_ + "/passwords' kova 'pa ss:w0rd'");
      conf += "listener " + std::to_string(passwordPort) + " 127.0.0.1\nallow_anonymous false\npassword_file " +
              dir_ + "/passwords\n";
    }
    WriteFile(dir_ + "/mosquitto.conf", conf);
    ready_ = ready_ && Start();
  }
  ~Broker() { Stop(); }

  bool Ready() const { return ready_; }
  std::string CaFile() const { return dir_ + "/ca.pem"; }
  const std::string& Dir() const { return dir_; }

  // Starts the broker on its ports; true once the plain listener accepts.
  bool Start() {
    pid_ = fork();
    if (pid_ == 0) {
      execlp("mosquitto", "mosquitto", "-c", (dir_ + "/mosquitto.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto end = NowMs() + 5000;
    while (NowMs() < end) {
      if (Accepts(port) && (tlsPort < 0 || Accepts(tlsPort)) && (passwordPort < 0 || Accepts(passwordPort)) &&
          (expiredPort < 0 || Accepts(expiredPort)))
        return true;
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // SIGTERM (the broker saves its persistent sessions), then a bounded wait.
  bool Stop() {
    if (pid_ <= 0) return true;
    kill(pid_, SIGTERM);
    const auto end = NowMs() + 5000;
    while (NowMs() < end) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
  }

  // Stops the broker in its tracks (SIGSTOP): connections stay open and take
  // what is written, unanswered, until Resume.
  void Freeze() { if (pid_ > 0) kill(pid_, SIGSTOP); }
  void Resume() { if (pid_ > 0) kill(pid_, SIGCONT); }

  int port = -1;
  int tlsPort = -1;
  int passwordPort = -1;
  int expiredPort = -1;

 private:
  // The server's key in a certificate valid for one day in 2020 only, signed
  // by the test CA (openssl ca takes start and end dates; x509 -req does not).
  void MakeExpiredCertificate() {
    const std::string d = "'" + dir_ + "'";
    WriteFile(dir_ + "/ca.cnf", "[ca]\ndefault_ca = test\n[test]\ndatabase = " + dir_ + "/index.txt\nnew_certs_dir = " +
                                    dir_ + "\nserial = " + dir_ +
                                    "/serial\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n"
                                    "unique_subject = no\n[any]\ncommonName = supplied\n");
    WriteFile(dir_ + "/index.txt", "");
    WriteFile(dir_ + "/serial", "1000\n");
    ready_ = ready_ &&
             Run("openssl req -new -key " + d + "/server.key -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -out " +
                 d + "/expired.csr") &&
             Run("openssl ca -batch -config " + d + "/ca.cnf -cert " + d + "/ca.pem -keyfile " + d + "/ca.key -in " + d +
                 "/expired.csr -out " + d + "/expired.pem -startdate 20200101000000Z -enddate 20200102000000Z");
  }

  void MakeCertificates() {
    const std::string d = "'" + dir_ + "'";
    ready_ = ready_ &&
             Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kova-test-ca -keyout " + d +
                 "/ca.key -out " + d + "/ca.pem") &&
             Run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d + "/server.key -out " +
                 d + "/server.csr") &&
             (WriteFile(dir_ + "/san.ext", "subjectAltName=IP:127.0.0.1\n"), true) &&
             Run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                 "/ca.key -CAcreateserial -days 2 -extfile " + d + "/san.ext -out " + d + "/server.pem");
  }

  Options options_;
  simtest::TempDir tmp_;
  std::string dir_;
  pid_t pid_ = -1;
  bool ready_ = true;
};

struct Message {
  std::string topic;
  std::string payload;
  bool retained = false;
};

// A subscriber (and publisher of test commands) on its own libmosquitto
// thread. With a client id and `persistent`, its session outlives a broker
// restart; it reconnects by itself.
class Subscriber {
 public:
  Subscriber(int port, std::vector<std::string> topics, const std::string& clientId = "",
             bool persistent = false)
      : topics_(std::move(topics)) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), !persistent, this);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
      if (rc != 0) return;
      auto* s = static_cast<Subscriber*>(self);
      for (const auto& t : s->topics_) mosquitto_subscribe(m, nullptr, t.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
      auto* s = static_cast<Subscriber*>(self);
      std::lock_guard<std::mutex> lock(s->mutex_);
      ++s->subscribed_;
      s->changed_.notify_all();
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* s = static_cast<Subscriber*>(self);
      std::lock_guard<std::mutex> lock(s->mutex_);
      std::string payload;
      if (m->payload != nullptr && m->payloadlen > 0)
        payload.assign(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen));
      s->messages_.push_back({m->topic, payload, m->retain});
      s->changed_.notify_all();
    });
    mosquitto_connect(mosq_, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq_);
  }
  ~Subscriber() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }

  // Waits until all topics are subscribed (after each connect).
  bool WaitSubscribed(std::size_t times = 1, int ms = 5000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return subscribed_ >= times * topics_.size(); });
  }
  // Waits until `done` holds for the messages received; false after `ms`.
  bool WaitFor(const std::function<bool(const std::vector<Message>&)>& done, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(messages_); });
  }
  std::vector<Message> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<Message> On(const std::string& topic) {
    std::vector<Message> out;
    for (auto& m : Messages()) {
      if (m.topic == topic) out.push_back(m);
    }
    return out;
  }
  bool Publish(const std::string& topic, const std::string& payload) {
    return mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                             false) == MOSQ_ERR_SUCCESS;
  }

 private:
  std::vector<std::string> topics_;
  mosquitto* mosq_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  std::size_t subscribed_ = 0;
};

inline std::size_t CountOn(const std::vector<Message>& messages, const std::string& topic) {
  std::size_t n = 0;
  for (const auto& m : messages) if (m.topic == topic) ++n;
  return n;
}

inline bool LastIs(const std::vector<Message>& messages, const std::string& topic, const std::string& payload) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->topic == topic) return it->payload == payload;
  }
  return false;
}

// The last message on `topic` has `key` (a JSON member) equal to `value`.
inline bool LastFieldIs(const std::vector<Message>& messages, const std::string& topic, const std::string& key,
                        const std::string& value) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->topic == topic) return simtest::Field(it->payload, key) == value;
  }
  return false;
}

}  // namespace kova::publish::test
