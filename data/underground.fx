// The pits under the top-level platforms: the page's paper dug out to bare
// earth, darker toward the floor, still showing the drawing faintly, under the
// ground shadow and the level's shadow map. The drawing and the ground shadow
// come from the ground's page in slot 1, as in "ground.fx". Slots 0 and 2
// only hold the slots' numbers and are left unread.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 WorldMatrix;
  uniform mat4 ShadowLightMatrixInv;
  uniform sampler2D Sampler_ShadowTexture;
  uniform sampler2D Sampler_Page;
}

vertex GroundVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 3) in vec2 inTexCoord;
  out vec3 normal;
  out vec2 texCoord;
  out vec3 world;
  out vec3 lightClip;
  void main() {
    vec4 w = WorldMatrix * vec4(inPosition, 1.0);
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    normal = (WorldMatrix * vec4(inNormal, 0.0)).xyz;
    texCoord = inTexCoord;
    world = w.xyz;
    lightClip = (ShadowLightMatrixInv * w).xyz;
  }
}

fragment GroundFS {
  in vec3 normal;
  in vec2 texCoord;
  in vec3 world;
  in vec3 lightClip;
  out vec4 result;

  float Sunlight() {
    // The light's projection is the identity: its clip w is 1.
    vec3 p = lightClip;
    if (abs(p.x) > 1.0 || abs(p.y) > 1.0 || p.z < 0.0 || p.z > 1.0) {
      return 1.0;
    }
    float stored = texture(Sampler_ShadowTexture, vec2(p.x + 1.0, 1.0 - p.y) * 0.5).r;
    return p.z > stored + 1.5 / 255.0 ? 0.0 : 1.0;
  }

  void main() {
    vec2 paperAndShade = texture(Sampler_Page, texCoord).rg;
    float ink = 1.0 - paperAndShade.r;
    float shade = paperAndShade.g;
    vec3 base = mix(mix(vec3(0.55, 0.42, 0.30), vec3(0.36, 0.27, 0.2), clamp(-world.y * 0.5, 0.0, 1.0)), vec3(0.22, 0.17, 0.14), ink * 0.7);
    const vec3 towardLight = vec3(0.267, 0.802, -0.535);
    float lit = 0.5 + 0.5 * max(dot(normalize(normal), towardLight), 0.0) * Sunlight();
    lit *= mix(0.5, 1.0, shade);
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

sampler Sampler_Page {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = GroundVS;
    FragmentProgram = GroundFS;
  }
}
