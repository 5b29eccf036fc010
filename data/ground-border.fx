// The border around the page: the page's paper fading into grass toward the
// outer edge (vertex red: 0 at the page's edge, 1 outside), under the ground
// shadow (slot 2, a 256 x 256 target over world x and z -90..90) and the
// level's shadow map. Slots 0 and 1 only hold the slots' numbers and are left
// unread (a look-up on every pixel of the border costs a software renderer
// dearly). So does every value carried from the vertices to the pixels, and
// every parameter a pixel reads: the border is flat, so how squarely it faces
// the light is the same at every vertex and carried as one value, and the
// light's projection is the identity, so its clip w is 1 and needs no divide.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 WorldMatrix;
  uniform mat4 ShadowLightMatrixInv;
  uniform sampler2D Sampler_ShadowTexture;
  uniform sampler2D Sampler_GroundShadow;
}

vertex BorderVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColor;
  out float outward;
  out float facing;
  out vec2 worldXZ;
  out vec3 lightClip;
  void main() {
    vec4 w = WorldMatrix * vec4(inPosition, 1.0);
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    const vec3 towardLight = vec3(0.267, 0.802, -0.535);
    facing = max(dot(normalize((WorldMatrix * vec4(inNormal, 0.0)).xyz), towardLight), 0.0);
    outward = inColor.r;
    worldXZ = w.xz;
    lightClip = (ShadowLightMatrixInv * w).xyz;
  }
}

fragment BorderFS {
  in float outward;
  in float facing;
  in vec2 worldXZ;
  in vec3 lightClip;
  out vec4 result;

  float Sunlight() {
    vec3 p = lightClip;
    if (abs(p.x) > 1.0 || abs(p.y) > 1.0 || p.z < 0.0 || p.z > 1.0) {
      return 1.0;
    }
    float stored = texture(Sampler_ShadowTexture, vec2(p.x + 1.0, 1.0 - p.y) * 0.5).r;
    return p.z > stored + 1.5 / 255.0 ? 0.0 : 1.0;
  }

  void main() {
    float outer = smoothstep(0.05, 0.9, outward);
    vec3 paper = vec3(0.9, 0.88, 0.8);
    vec3 grass = vec3(0.36, 0.59, 0.33);
    vec3 base = mix(paper, grass, outer);
    vec2 shadowUv = vec2(worldXZ.x / 90.0 + 1.0, 1.0 - worldXZ.y / 90.0) * 0.5;
    float shade = texture(Sampler_GroundShadow, shadowUv).r;
    float lit = 0.5 + 0.5 * facing * Sunlight();
    lit *= mix(0.42, 1.0, shade);
    result = vec4(base * lit, 1.0);
  }
}

sampler Sampler_ShadowTexture {
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
}

sampler Sampler_GroundShadow {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = BorderVS;
    FragmentProgram = BorderFS;
  }
}
