// The drawn platforms. The top shows the player's own drawing (the page mask
// in slot 1, looked up by the page position the vertex colour carries in red
// and green) on warm paper; the sides are stone courses along the outline (u)
// and down the side (v), darker on the skirt or underside (vertex blue). The
// shadow map, and the shadow the columns cast onto the platforms (slot 3, a
// 256 x 256 target over world x and z -90..90), darken it. "Glow" (.x) lights
// a platform waiting in the laser intro. Alpha is always 1: the ground-shadow
// pass reads these silhouettes by their alpha. Slots 0 and 2 only hold the
// slots' numbers and are left unread.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 WorldMatrix;
  uniform mat4 ShadowLightMatrixInv;
  uniform sampler2D Sampler_ShadowTexture;
  uniform sampler2D Sampler_Page;
  uniform sampler2D Sampler_PlatformShadow;
  uniform vec4 Glow;
}

vertex PlatformVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColor;
  layout(location = 3) in vec2 inTexCoord;
  out vec4 colour;
  out vec3 normal;
  out vec2 texCoord;
  out vec3 world;
  out vec3 lightClip;
  void main() {
    vec4 w = WorldMatrix * vec4(inPosition, 1.0);
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    normal = (WorldMatrix * vec4(inNormal, 0.0)).xyz;
    colour = inColor;
    texCoord = inTexCoord;
    world = w.xyz;
    lightClip = (ShadowLightMatrixInv * w).xyz;
  }
}

fragment PlatformFS {
  in vec4 colour;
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
    vec3 n = normalize(normal);
    // Page position of this point: red and green of the vertex colour.
    vec2 page = colour.rg;
    float ink = 1.0 - texture(Sampler_Page, page).r;
    float top = smoothstep(0.55, 0.85, n.y);

    // Top: paper with the drawing in dark pencil.
    vec3 paper = vec3(0.97, 0.93, 0.82);
    vec3 surface = mix(paper, vec3(0.22, 0.2, 0.26), ink * 0.85);

    // Sides: stone courses, a joint every tenth of a repeat along the
    // outline and every quarter down the side.
    float along = fract(texCoord.x * 8.0);
    float down = fract(texCoord.y * 4.0);
    float joint = max(1.0 - smoothstep(0.0, 0.06, min(along, 1.0 - along)),
                      1.0 - smoothstep(0.0, 0.08, min(down, 1.0 - down)));
    vec3 stone = mix(vec3(0.93, 0.55, 0.30), vec3(0.80, 0.44, 0.24), step(0.5, fract(texCoord.x * 4.0)));
    stone = mix(stone, vec3(0.45, 0.26, 0.16), joint * 0.6);
    // The skirt or underside is darker.
    stone *= 1.0 - colour.b * 1.6;

    vec3 base = mix(stone, surface, top);

    vec2 shadowUv = vec2(world.x / 90.0 + 1.0, 1.0 - world.z / 90.0) * 0.5;
    float columnShade = texture(Sampler_PlatformShadow, shadowUv).r;
    const vec3 towardLight = vec3(0.267, 0.802, -0.535);
    float lit = 0.45 + 0.55 * max(dot(n, towardLight), 0.0) * Sunlight();
    lit *= mix(0.6, 1.0, columnShade);
    vec3 glow = vec3(0.35, 0.6, 1.0) * Glow.x * 0.6;
    result = vec4(base * lit + glow, 1.0);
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

sampler Sampler_PlatformShadow {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = PlatformVS;
    FragmentProgram = PlatformFS;
  }
}
