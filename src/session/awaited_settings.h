// Which settings reads are still awaited. The Dongle and Meter tabs are the only store of the
// settings the user edits, so a settings reply may fill its tab only while the Get that
// asked for it is still waiting: a reply that turns up after its wait ran out (or that no Get
// asked for) would overwrite what the user typed since, or fill a tab during another
// command's wait.
#pragma once

#include <array>

class AwaitedSettings {
 public:
  static constexpr int kDongle = 0;
  static constexpr int kFirstMeterSlot = 1;  // meter slot k is kFirstMeterSlot + k

  // A Get for `which` was sent; it waits `silent_ticks` poll ticks without received bytes.
  // A Get sent again while the first still waits awaits a reply of its own: both replies fill.
  void expect(int which, int silent_ticks);
  // A poll tick in which nothing was received: every awaited read comes one tick closer to
  // its end, and ends on its last tick, as the reply wait does.
  void silentTick();
  // A reply for `which` arrived: true (and awaited once less) when a Get for it is still waiting.
  bool take(int which);
  void forgetAll();  // the reply wait timed out, or the link changed

 private:
  struct Awaited {
    int ticks_left = 0;
    int gets = 0;  // Gets sent whose replies have not come
  };
  std::array<Awaited, kFirstMeterSlot + 4> awaited_{};  // the dongle and its four meter slots
};
