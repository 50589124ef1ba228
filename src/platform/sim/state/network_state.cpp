/*
 * Stores the simulated adapters, TCP globals, resolvers and sent datagrams behind one mutex.
 * Readers get copies; changes go through setters or through callbacks that edit the stored object
 * in place. Those callbacks run with the mutex held.
 */
#include "platform/sim/state/network_state.h"

#include <algorithm>

#include "platform/sim/text.h"

namespace sim {

std::vector<std::string> NetworkAdapter::dns_servers() const {
  // Static servers apply even while the adapter is down; servers from DHCP count only while it is
  // up.
  if (!dhcp_dns) return static_servers;
  return up ? dhcp_servers : std::vector<std::string>{};
}

const AdapterProperty* NetworkAdapter::property(std::string_view keyword) const {
  const auto it = std::ranges::find_if(
      properties, [keyword](const AdapterProperty& p) { return iequals(p.keyword, keyword); });
  // The pointer leads into this adapter's own vector, so it is valid only while that adapter lives
  // and its properties are not resized.
  return it == properties.end() ? nullptr : &*it;
}

std::vector<NetworkAdapter> NetworkState::adapters() const {
  std::lock_guard guard(mutex_);
  return adapters_;
}

void NetworkState::set_adapters(std::vector<NetworkAdapter> adapters) {
  std::lock_guard guard(mutex_);
  adapters_ = std::move(adapters);
}

bool NetworkState::update_adapter(std::string_view name,
                                  const std::function<void(NetworkAdapter&)>& change) {
  std::lock_guard guard(mutex_);
  const auto it = std::ranges::find_if(
      adapters_, [name](const NetworkAdapter& a) { return iequals(a.name, name); });
  if (it == adapters_.end()) return false;
  // The callback must not call back into this NetworkState, as the mutex is not recursive, and
  // must not keep the reference.
  change(*it);
  return true;
}

TcpGlobals NetworkState::tcp() const {
  std::lock_guard guard(mutex_);
  return tcp_;
}

void NetworkState::set_tcp(TcpGlobals globals) {
  std::lock_guard guard(mutex_);
  tcp_ = std::move(globals);
}

void NetworkState::update_tcp(const std::function<void(TcpGlobals&)>& change) {
  std::lock_guard guard(mutex_);
  // Reading and writing under one lock keeps a concurrent change from being lost, which tcp
  // followed by set_tcp could do.
  change(tcp_);
}

void NetworkState::set_resolver(std::string address,
                                std::optional<std::chrono::milliseconds> latency) {
  std::lock_guard guard(mutex_);
  resolvers_[std::move(address)] = latency;
}

std::optional<std::chrono::milliseconds> NetworkState::resolver_latency(
    std::string_view address) const {
  std::lock_guard guard(mutex_);
  const auto it = resolvers_.find(address);
  // An unknown address and a resolver stored without a latency both give nullopt; only resolvers
  // tells them apart.
  return it == resolvers_.end() ? std::nullopt : it->second;
}

std::map<std::string, std::optional<std::chrono::milliseconds>> NetworkState::resolvers() const {
  std::lock_guard guard(mutex_);
  return {resolvers_.begin(), resolvers_.end()};
}

void NetworkState::record(UdpQuery query) {
  std::lock_guard guard(mutex_);
  queries_.push_back(std::move(query));
}

std::vector<UdpQuery> NetworkState::queries() const {
  std::lock_guard guard(mutex_);
  return queries_;
}

}  // namespace sim
