#pragma once
// The level's telemetry: one log line about the hero and its next goal, which
// the level writes ten times a second of world time while it is played, but
// only when the program was started with "debug". A scripted player reads it
// from "Log.txt" to steer the hero by the keyboard (tests/e2e/steer.sh).
//
// The line, its fields separated by single blanks (the log may indent it):
//
//   Telemetry t=12.345 pos=-1.20,1.50,30.00 yaw=90.0 cam=87.5 air=0 health=3 stars=1/2 star=0.00,9.50,64.80
//
//   t       the world clock in seconds
//   pos     the hero's body centre x,y,z (its feet are 1.5 lower)
//   yaw     where the hero faces, in degrees
//   cam     where the camera looks: the way the forward key runs, in degrees
//   air     1 while the hero is in the air (jumping, falling, knocked back)
//   health  0 to 3
//   stars   collected/placed
//   star    the centre x,y,z of the nearest star not yet collected; "none"
//
// Until the hero is there, while the laser intro plays, the level writes
// "Laser intro t=12.345" (the world clock in seconds) at the same pace
// instead, so that the player can skip the intro at the same game time on
// every run (TLevel).
//
// Both angles are bearings on the ground: 0 along +z, 90 along +x (the way
// the right key turns the camera), in -180..180. The bearing of a point
// (x, z) seen from the hero is atan2(x - pos.x, z - pos.z).
#include <cstddef>

class TEntityWorld;
class TLevelStatus;

// Writes the line (without a newline) for the world's player; false, with
// nothing written, when the world has no player of the hero's class.
bool FormatTelemetry(const TEntityWorld& world, const TLevelStatus& status, char* line, size_t size);
