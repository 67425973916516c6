// Transform samples on the wire: quantised positions and rotations come back within their steps,
// exactly where the step allows, and what cannot be carried is refused rather than bent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wire.h"

namespace rf::room {
namespace {

std::vector<uint8_t> bytes_of(const TransformSample& s) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(encode(TransformUpdate{1001, s}, bytes));
  return bytes;
}

std::optional<TransformSample> round_trip(const TransformSample& s) {
  std::vector<uint8_t> bytes;
  if (!encode(TransformUpdate{1001, s}, bytes)) return std::nullopt;
  EXPECT_EQ(bytes.size(), kFrameHeaderBytes + 25);
  FrameReader frames(bytes);
  Frame frame;
  EXPECT_EQ(frames.next(frame), DecodeError::None);
  ToRelayMessage out;
  EXPECT_EQ(decode(frame, out), DecodeError::None);
  return std::get<TransformUpdate>(out).sample;
}

Quat about_z(double degrees) {
  const double h = degrees * M_PI / 360;
  return {0, 0, static_cast<float>(std::sin(h)), static_cast<float>(std::cos(h))};
}

// The angle between two rotations, in degrees.
double angle_between(const Quat& a, const Quat& b) {
  const double dot = std::abs(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w);
  return 2 * std::acos(std::min(1.0, dot)) * 180 / M_PI;
}

TEST(TransformWire, PositionsAndRotationsComeBackWithinTheirSteps) {
  struct Case {
    Vec3 position;
    Quat rotation;
    bool exact_position;
  };
  const float h = 0.5f;
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0, 1}, true},
      {{1, 2, 3}, about_z(90), true},
      {{-200, 199.5f, 0}, about_z(-135), true},
      {{12.3456f, -0.001f, 7.77f}, about_z(1), false},
      {{32767.9f, -32767.9f, 0}, about_z(179.9), false},
      {{0.1f, 0.2f, 0.3f}, {h, h, h, -h}, false},  // any unit quaternion, q and -q alike
      {{5, 5, 5}, {0, 0, 0, -1}, true},
      // Two components equal: which is named the largest must survive the trip.
      {{1, 1, 0}, {0, 0, 0.70710678f, 0.70710678f}, true},
      {{1, 1, 0}, {0, 0, -0.70710678f, 0.70710678f}, true},
      {{1, 1, 0}, {h, h, h, h}, true},
      {{1, 1, 0}, {0.1f, 0, 0.70357f, 0.70357f + 0.0009f}, true},  // nearly equal: rounding may swap them
      {{1, 1, 0}, {0, 0, 0, 3}, true},                                 // not unit: rescaled
  };
  for (const Case& c : cases) {
    const TransformSample s{4242, c.position, c.rotation, 0x5};
    const auto got = round_trip(s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->time_ms, 4242u);
    EXPECT_EQ(got->animator_bits, 0x5u);
    for (int i = 0; i < 3; ++i) {
      const float want = (&c.position.x)[i], have = (&got->position.x)[i];
      if (c.exact_position)
        EXPECT_EQ(have, want);
      else
        EXPECT_LE(std::abs(have - want), kPositionStep / 2 + 1e-3 * std::abs(want) * 1e-3);
    }
    EXPECT_LT(angle_between(got->rotation, c.rotation), 0.25);
    // A relayed sample is decoded and encoded again: the same bytes.
    EXPECT_EQ(bytes_of(*got), bytes_of(s));
    const double norm = std::sqrt(double(got->rotation.x) * got->rotation.x + double(got->rotation.y) * got->rotation.y +
                                  double(got->rotation.z) * got->rotation.z + double(got->rotation.w) * got->rotation.w);
    EXPECT_NEAR(norm, 1.0, 1e-5);
  }
  // Every turn about z to a hundredth of a degree, and scattered unit quaternions: each one decodes
  // (the relay must never take a real sample for a bad packet) and encodes to the same bytes again.
  uint64_t seed = 12345;
  auto uniform = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return double(seed >> 11) * 0x1.0p-53 * 2 - 1;
  };
  std::vector<Quat> turns;
  for (int centi = -18000; centi <= 18000; ++centi) turns.push_back(about_z(centi / 100.0));
  for (int i = 0; i < 20000; ++i) {
    const double x = uniform(), y = uniform(), z = uniform(), w = uniform();
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n > 1e-3) turns.push_back({float(x / n), float(y / n), float(z / n), float(w / n)});
  }
  size_t failures = 0;
  for (const Quat& q : turns) {
    const auto got = round_trip({1, {}, q, 0});
    if (!got || bytes_of(*got) != bytes_of({1, {}, q, 0}) || angle_between(got->rotation, q) > 0.25) ++failures;
  }
  EXPECT_EQ(failures, 0u);
  // Identity stays exact: codes are odd in number, so 0 has one.
  EXPECT_EQ(round_trip({1, {}, {0, 0, 0, 1}, 0})->rotation, (Quat{0, 0, 0, 1}));
}

TEST(TransformWire, WhatCannotBeCarriedIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TransformSample refused[] = {
      {1, {40000, 0, 0}, {0, 0, 0, 1}, 0},
      {1, {0, -32769, 0}, {0, 0, 0, 1}, 0},
      {1, {nan, 0, 0}, {0, 0, 0, 1}, 0},
      {1, {0, 0, 0}, {0, 0, 0, 0}, 0},
      {1, {0, 0, 0}, {0, 0, nan, 1}, 0},
  };
  for (const TransformSample& s : refused) {
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(encode(TransformUpdate{1001, s}, bytes));
    EXPECT_TRUE(bytes.empty());
  }
  // And on the way in, only the encoder's own forms: every sample has exactly one encoding.
  auto frame = [](uint32_t first_coordinate, uint32_t rotation) {
    std::vector<uint8_t> f = {17, 25, 0, 0xE9, 0x03, 0, 0, 0, 0, 0, 0};  // view 1001, time 0
    for (int i = 0; i < 3; ++i) f.push_back(uint8_t(first_coordinate >> (8 * i)));
    f.insert(f.end(), 6, 0);
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(rotation >> (8 * i)));
    f.insert(f.end(), 4, 0);
    return f;
  };
  const uint32_t identity = (3u << 30) | (511u << 20) | (511u << 10) | 511u;
  const uint32_t too_long = (3u << 30) | (1022u << 20) | (1022u << 10) | 1022u;  // three of 1/√2
  const uint32_t not_largest = (3u << 30) | (1022u << 20) | (511u << 10) | 600u;  // x beats the w it implies
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    DecodeError want;
  } incoming[] = {
      {"identity", frame(0, identity), DecodeError::None},
      {"-2^23 units", frame(0x800000, identity), DecodeError::OutOfRange},
      {"a rotation longer than one", frame(0, too_long), DecodeError::OutOfRange},
      {"the named component not the largest", frame(0, not_largest), DecodeError::OutOfRange},
  };
  for (const auto& c : incoming) {
    FrameReader frames(c.bytes);
    Frame f;
    ASSERT_EQ(frames.next(f), DecodeError::None) << c.name;
    ToRelayMessage out;
    EXPECT_EQ(decode(f, out), c.want) << c.name;
  }
}

}  // namespace
}  // namespace rf::room
