// The page as ground: light paper showing the player's drawing, under the
// ground shadow of the platforms and columns and the level's shadow map. Both
// the drawing and the ground shadow come from the ground's page in slot 1
// (red: the page mask's paper, green: the ground shadow there), looked up at
// the vertex's page position in its texture coordinates. Slots 0 and 2 only
// hold the slots' numbers: they are left unread, as a texture look-up on
// every pixel of the page is a large share of a software renderer's frame.
//
// So is every value carried from the vertices to the pixels, and every
// parameter a pixel reads: the ground carries only its page position and
// where the light sees it, and reads no parameter. The ground is flat and
// faces straight up, so it takes towardLight.y of the sunlight; the light's
// projection is the identity, so its clip w is 1 and needs no divide.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 WorldMatrix;
  uniform mat4 ShadowLightMatrixInv;
  uniform sampler2D Sampler_ShadowTexture;
  uniform sampler2D Sampler_Page;
}

vertex GroundVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 3) in vec2 inTexCoord;
  out vec2 texCoord;
  out vec3 lightClip;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    texCoord = inTexCoord;
    lightClip = (ShadowLightMatrixInv * (WorldMatrix * vec4(inPosition, 1.0))).xyz;
  }
}

fragment GroundFS {
  in vec2 texCoord;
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
    vec2 paperAndShade = texture(Sampler_Page, texCoord).rg;
    float ink = 1.0 - paperAndShade.r;
    float shade = paperAndShade.g;
    vec3 base = mix(vec3(0.95, 0.93, 0.86), vec3(0.35, 0.33, 0.38), ink * 0.7);
    const vec3 towardLight = vec3(0.267, 0.802, -0.535);
    float lit = 0.5 + 0.5 * towardLight.y * Sunlight();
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
