#include "tools/taskcheck/LevelReach.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "core/String.h"
#include "world/Collectables.h"
#include "world/ElevatorEntity.h"
#include "world/EntityWorld.h"
#include "world/Level.h"
#include "world/PlatformProfile.h"
#include "world/PlayerEntity.h"

namespace taskcheck {

namespace {

// The page is 120 x 144 world units, and 750 x 900 printed page units.
constexpr float kPageWorldWidth = 120.0f;
constexpr float kPageWorldDepth = 144.0f;
constexpr float kWorldPerPageUnit = kPageWorldWidth / 750.0f;
constexpr float kWorldPerMaskPixel = kPageWorldDepth / 1024.0f;  // down the page; across it is less
// The loop a child draws round a mark: the printed icon is 64 page units
// square (45 from its middle to a corner) and the pen passes a little
// outside it.
constexpr float kLoopRadius = (45.3f + 6.0f) * kWorldPerPageUnit;
// Paper left between a loop and one drawn inside it.
constexpr float kNestGap = 2.0f;
// Of a full jump's carry, what a child can count on: the take-off is seldom
// right at the rim, nor always at full run.
constexpr float kComfort = 0.75f;
// The simulated jump gives up after this long in the air.
constexpr int32 kMaxJumpSteps = 1000;

// How far inside its drawn line a platform's walkable top ends: the top
// starts a profile row in from the outline (page-mask pixels), and the
// hero's sphere stands its radius further in before it rolls off.
float RimInset() {
  FillPlatformProfiles();
  return g_collisionProfileLow.rows[0].inset * kWorldPerMaskPixel + TPlayerEntity::kRadius;
}

struct TSurface {
  int32 marker = -1;  // -1 the ground
  float x = 0.0f;     // world units across and down the page
  float z = 0.0f;
  float radius = 0.0f;  // of the modelled loop (the elevator's half width)
  float inset = 0.0f;   // from the line to the walkable top's edge
  int32 low = 0;        // height units
  int32 high = 0;
  int32 parent = -1;  // surface index of the loop it is drawn inside
  bool elevator = false;
  bool ramp = false;
};

float Distance(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

template <typename... TArgs>
std::string Formatted(const char* format, TArgs... args) {
  return TString::Formatted(format, args...).CStr();
}

class TLevelModel {
 public:
  TLevelModel(const TMarkerArray& table, bool jetpack)
      : m_table(table), m_jetpack(jetpack), m_unit(jetpack ? TLevel::kJetpackHeightUnit : TLevel::kHeightUnit) {
    m_surfaces.push_back(TSurface());  // the ground
    BuildSurfaces();
    GrowParents();
    LinkRamps();
  }

  void Check(std::vector<TReachProblem>& problems) const {
    const std::vector<bool> climbed = Reached(false, {});
    const std::vector<bool> reached = Reached(true, {});
    for (size_t i = 1; i < m_surfaces.size(); ++i) {
      if (climbed[i] && !reached[i]) {
        problems.push_back({m_surfaces[i].marker, FarMessage(i, reached)});
      }
    }
    for (int32 i = 0; i < m_table.count; ++i) {
      const TMarker& marker = m_table.markers[i];
      if (marker.type == MARKER_STAR && marker.height0 > 0 && !IsCollected(i, reached)) {
        problems.push_back({i, "no surface the hero reaches lies within a comfortable jump of the star"});
      }
    }
    for (int32 i = 0; i < m_table.count; ++i) {
      if (m_table.markers[i].type == MARKER_TRIGGER) {
        CheckTrigger(i, problems);
      }
    }
  }

 private:
  float WorldX(const TMarker& m) const { return m.x * kPageWorldWidth; }
  float WorldZ(const TMarker& m) const { return m.y * kPageWorldDepth; }

  void BuildSurfaces() {
    const float inset = RimInset();
    m_surfaceOf.assign(size_t(m_table.count), -1);
    for (int32 i = 0; i < m_table.count; ++i) {
      const TMarker& marker = m_table.markers[i];
      TSurface s;
      s.marker = i;
      s.x = WorldX(marker);
      s.z = WorldZ(marker);
      if (IsPlatformMarker(marker.type)) {
        s.ramp = marker.type == MARKER_PLATFORM_RAMP_ABS || marker.type == MARKER_PLATFORM_RAMP_REL;
        s.low = s.ramp ? std::min(marker.height0, marker.height1) : marker.height0;
        s.high = s.ramp ? std::max(marker.height0, marker.height1) : marker.height0;
        s.radius = kLoopRadius;
        s.inset = inset;
        if (IsRelativePlatformMarker(marker.type)) {
          const int32 parent = GuessParentPlatform(m_table, i);
          if (parent >= 0) {
            s.parent = m_surfaceOf[size_t(parent)];
            s.low += m_surfaces[size_t(s.parent)].low;
            s.high += m_surfaces[size_t(s.parent)].high;
          }
        }
      } else if (marker.type == MARKER_ELEVATOR) {
        s.elevator = true;
        s.low = std::min(marker.height0, marker.height1);
        s.high = std::max(marker.height0, marker.height1);
        s.radius = TElevatorEntity::kWidth / 2.0f;
      } else {
        continue;
      }
      m_surfaceOf[size_t(i)] = int32(m_surfaces.size());
      m_surfaces.push_back(s);
    }
  }

  // A loop drawn inside another: the outer one grows to hold it with paper
  // between, the innermost first.
  void GrowParents() {
    for (size_t pass = 0; pass < m_surfaces.size(); ++pass) {
      for (const TSurface& s : m_surfaces) {
        if (s.parent > 0) {
          TSurface& p = m_surfaces[size_t(s.parent)];
          p.radius = std::max(p.radius, Distance(p.x, p.z, s.x, s.z) + s.radius + kNestGap);
        }
      }
    }
  }

  // A ramp's loop runs along its angle to the nearest drawn platform of its
  // high end's height, and back to the one of its low end's (the ground
  // when that is 0).
  void LinkRamps() {
    m_rampLinks.clear();
    for (size_t r = 1; r < m_surfaces.size(); ++r) {
      if (!m_surfaces[r].ramp) {
        continue;
      }
      const TMarker& marker = m_table.markers[m_surfaces[r].marker];
      // Page y runs down, so the angle's "up the page" is a smaller z.
      const float dx = std::cos(marker.angle);
      const float dz = -std::sin(marker.angle);
      const int32 base = m_surfaces[r].high - std::max(marker.height0, marker.height1);
      LinkRampEnd(r, base + marker.height1, dx, dz);
      LinkRampEnd(r, base + marker.height0, -dx, -dz);
    }
  }

  void LinkRampEnd(size_t ramp, int32 height, float dx, float dz) {
    if (height == 0 && m_surfaces[ramp].parent < 0) {
      m_rampLinks.push_back({ramp, 0});
      return;
    }
    size_t best = 0;
    float bestAlong = 0.0f;
    for (size_t j = 1; j < m_surfaces.size(); ++j) {
      const TSurface& s = m_surfaces[j];
      if (j == ramp || s.ramp || s.elevator || height < s.low || height > s.high) {
        continue;
      }
      const float along = (s.x - m_surfaces[ramp].x) * dx + (s.z - m_surfaces[ramp].z) * dz;
      if (along > 0.0f && (best == 0 || along < bestAlong)) {
        best = j;
        bestAlong = along;
      }
    }
    if (best != 0) {
      m_rampLinks.push_back({ramp, best});
    }
  }

  bool RampLinked(size_t a, size_t b) const {
    for (const auto& link : m_rampLinks) {
      if ((link.first == a && link.second == b) || (link.first == b && link.second == a)) {
        return true;
      }
    }
    return false;
  }

  // Where the feet stand on a surface at a height (units): a platform's and
  // an elevator's top lie one world unit above their height.
  float Top(size_t i, int32 height) const { return i == 0 ? 0.0f : float(height) * m_unit + 1.0f; }

  struct TGap {
    float needed = 0.0f;   // run from walkable edge to walkable edge
    float allowed = -1.0f;  // what a comfortable jump carries at that rise
  };

  // A jump between two unnested loops: from the higher take-off height of
  // a to the lower rim of b (the hero then rolls over the rim's bevel).
  TGap Gap(size_t a, size_t b) const {
    const TSurface& from = m_surfaces[a];
    const TSurface& to = m_surfaces[b];
    TGap gap;
    const float between = std::max(0.0f, Distance(from.x, from.z, to.x, to.z) - from.radius - to.radius);
    gap.needed = between + from.inset + to.inset;
    const float gain = float(to.low) * m_unit - Top(a, from.high);
    const float carry = JumpCarry(gain, m_jetpack);
    gap.allowed = carry < 0.0f ? -1.0f : carry * kComfort;
    return gap;
  }

  static bool Near(const TSurface& a, const TSurface& b) { return a.low - b.high <= 1 && b.low - a.high <= 1; }

  bool CanMove(size_t a, size_t b, bool horizontal) const {
    const TSurface& from = m_surfaces[a];
    const TSurface& to = m_surfaces[b];
    if (!Near(from, to)) {
      return false;
    }
    if (!horizontal) {
      return true;
    }
    if (size_t(to.parent) == a || size_t(from.parent) == b || RampLinked(a, b)) {
      return true;
    }
    // The ground runs up to every loop not drawn inside another.
    if (a == 0 || b == 0) {
      return (a == 0 ? to : from).parent < 0;
    }
    const TGap gap = Gap(a, b);
    return gap.allowed >= 0.0f && gap.needed <= gap.allowed;
  }

  // The surfaces the hero reaches from the ground, never standing on the
  // ones left out.
  std::vector<bool> Reached(bool horizontal, const std::vector<size_t>& leftOut) const {
    std::vector<bool> reached(m_surfaces.size(), false);
    std::deque<size_t> queue = {0};
    reached[0] = true;
    while (!queue.empty()) {
      const size_t a = queue.front();
      queue.pop_front();
      for (size_t b = 0; b < m_surfaces.size(); ++b) {
        if (!reached[b] && std::find(leftOut.begin(), leftOut.end(), b) == leftOut.end() &&
            CanMove(a, b, horizontal)) {
          reached[b] = true;
          queue.push_back(b);
        }
      }
    }
    return reached;
  }

  std::string FarMessage(size_t i, const std::vector<bool>& reached) const {
    size_t best = 0;
    TGap bestGap;
    for (size_t a = 1; a < m_surfaces.size(); ++a) {
      if (!reached[a] || !Near(m_surfaces[a], m_surfaces[i])) {
        continue;
      }
      const TGap gap = Gap(a, i);
      if (best == 0 || gap.needed - gap.allowed < bestGap.needed - bestGap.allowed) {
        best = a;
        bestGap = gap;
      }
    }
    std::string text = "lies beyond a comfortable jump from every surface the hero reaches";
    if (best != 0) {
      text += Formatted(" (from marker %i: %.1f units from walkable edge to edge, a jump carries %.1f)",
                        m_surfaces[best].marker + 1, bestGap.needed, bestGap.allowed);
    }
    if (m_surfaces[i].parent < 0 && !m_surfaces[i].ramp && !m_surfaces[i].elevator && m_surfaces[i].low > 1) {
      text += "; draw it inside a platform one unit lower (a relative mark)";
    }
    return text;
  }

  // Whether the hero, jumping from surface a, can touch the star.
  bool CanCollect(size_t a, int32 star) const {
    const TMarker& marker = m_table.markers[star];
    const TSurface& s = m_surfaces[a];
    const float sx = WorldX(marker);
    const float sz = WorldZ(marker);
    const float starY = float(marker.height0 + 2) * m_unit;
    const float feetGain = starY - TStarEntity::kReachBelow - TPlayerEntity::kRadius - Top(a, s.high);
    const float touch = TStarEntity::kSphereRadius + TPlayerEntity::kRadius;
    float off = 0.0f;
    if (a == 0) {
      // On the ground the hero runs up to the wall of any loop round it.
      for (const TSurface& loop : m_surfaces) {
        const float inside = loop.radius - Distance(loop.x, loop.z, sx, sz);
        if (loop.marker >= 0 && loop.parent < 0 && inside > 0.0f) {
          off = std::max(off, inside + TPlayerEntity::kRadius);
        }
      }
    } else {
      off = std::max(0.0f, Distance(s.x, s.z, sx, sz) - (s.radius - s.inset));
    }
    const float carry = JumpCarry(feetGain, m_jetpack);
    return carry >= 0.0f && off - touch <= carry * kComfort;
  }

  bool IsCollected(int32 star, const std::vector<bool>& reached) const {
    for (size_t a = 0; a < m_surfaces.size(); ++a) {
      if (reached[a] && CanCollect(a, star)) {
        return true;
      }
    }
    return false;
  }

  // The surface a trigger stands over: the innermost loop round it whose
  // heights hold the trigger's, or the ground at height 0; -1 for none.
  int32 SurfaceUnder(const TMarker& marker) const {
    int32 best = marker.height0 == 0 ? 0 : -1;
    for (size_t i = 1; i < m_surfaces.size(); ++i) {
      const TSurface& s = m_surfaces[i];
      if (marker.height0 >= s.low && marker.height0 <= s.high &&
          Distance(s.x, s.z, WorldX(marker), WorldZ(marker)) <= s.radius &&
          (best <= 0 || s.radius < m_surfaces[size_t(best)].radius)) {
        best = int32(i);
      }
    }
    return best;
  }

  // The way to a trigger must pass every star: with the surfaces a star is
  // taken from left out, the trigger's surface must be out of reach. A
  // star taken from the ground is passed by. A star taken only on the
  // trigger's own surface is not: the level's story waits for it.
  void CheckTrigger(int32 trigger, std::vector<TReachProblem>& problems) const {
    const int32 under = SurfaceUnder(m_table.markers[trigger]);
    if (under < 0) {
      problems.push_back({trigger, "the trigger stands over no surface of its height"});
      return;
    }
    for (int32 star = 0; star < m_table.count; ++star) {
      if (m_table.markers[star].type != MARKER_STAR) {
        continue;
      }
      std::vector<size_t> takenFrom;
      for (size_t a = 0; a < m_surfaces.size(); ++a) {
        if (a != size_t(under) && CanCollect(a, star)) {
          takenFrom.push_back(a);
        }
      }
      if (takenFrom.empty() && CanCollect(size_t(under), star)) {
        continue;
      }
      const bool passedBy = std::find(takenFrom.begin(), takenFrom.end(), size_t(0)) != takenFrom.end();
      if (passedBy || Reached(true, takenFrom)[size_t(under)]) {
        problems.push_back({trigger, Formatted("the trigger can be reached before the star, marker %i: "
                                               "the way to it must pass every star first",
                                               star + 1)});
      }
    }
  }

  const TMarkerArray& m_table;
  bool m_jetpack;
  float m_unit;
  std::vector<TSurface> m_surfaces;
  std::vector<int32> m_surfaceOf;  // surface index of each marker, -1 none
  std::vector<std::pair<size_t, size_t>> m_rampLinks;
};

}  // namespace

// The hero's jump, stepped as the game steps its body: each fixed step adds
// gravity to the velocity (the jump's impulse on the first), keeps it below
// the jump speed, then moves by it, all at full run. Rise and carry come out
// a little short of the continuous v^2 / 2g and 2v / g times the run speed
// (5 and 14 units): about 4.8 and 13.7, as measured in play.
float JumpCarry(float gain, bool jetpack) {
  const float dt = float(TEntityWorld::kStepMs) / 1000.0f;
  const float speed = jetpack ? TPlayerEntity::kJetpackJumpSpeed : TPlayerEntity::kJumpSpeed;
  float y = 0.0f;
  float vy = 0.0f;
  float x = 0.0f;
  float carry = -1.0f;
  for (int32 step = 0; step < kMaxJumpSteps; ++step) {
    // With the jetpack the jump is held, so the falling half glides.
    const float gravity = jetpack && vy < 0.0f ? TPlayerEntity::kJetpackGravity : TPlayerEntity::kGravity;
    vy = std::min(vy + gravity * dt + (step == 0 ? speed : 0.0f), speed);
    y += vy * dt;
    x += TPlayerEntity::kMaxSpeed * dt;
    if (y >= gain) {
      carry = x;
    } else if (vy < 0.0f) {
      break;
    }
  }
  return carry;
}

TJumpFigures HeroJump(bool jetpack) {
  // The apex: the highest gain a jump still carries over.
  float low = 0.0f;
  float high = 50.0f;
  for (int32 i = 0; i < 40; ++i) {
    const float mid = (low + high) / 2.0f;
    (JumpCarry(mid, jetpack) >= 0.0f ? low : high) = mid;
  }
  return {low, JumpCarry(0.0f, jetpack)};
}

int32 GuessParentPlatform(const TMarkerArray& table, int32 index) {
  const TMarker& marker = table.markers[index];
  auto distance = [&marker](const TMarker& other) {
    return std::hypot((marker.x - other.x) * kPageWorldWidth, (marker.y - other.y) * kPageWorldDepth);
  };
  int32 parent = -1;
  for (int32 j = 0; j < index; ++j) {
    if (IsPlatformMarker(table.markers[j].type) &&
        (parent < 0 || distance(table.markers[j]) < distance(table.markers[parent]))) {
      parent = j;
    }
  }
  return parent;
}

std::vector<TReachProblem> CheckReach(const TMarkerArray& table, bool jetpack) {
  std::vector<TReachProblem> problems;
  TLevelModel(table, jetpack).Check(problems);
  return problems;
}

}  // namespace taskcheck
