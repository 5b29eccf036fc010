// A plain lit mesh: vertex colour under one fixed light from above, and the
// level's shadow map: where something nearer the shadow light covers the
// point, only the ambient part of the light remains.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 WorldMatrix;
  // World to the shadow map's clip space; all zeros until the first shadow
  // pass has ended.
  uniform mat4 ShadowLightMatrixInv;
  uniform sampler2D Sampler_ShadowTexture;
}

vertex LitVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColor;
  out vec4 colour;
  out vec3 normal;
  out vec3 lightClip;
  void main() {
    vec4 world = WorldMatrix * vec4(inPosition, 1.0);
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    normal = (WorldMatrix * vec4(inNormal, 0.0)).xyz;
    colour = inColor;
    lightClip = (ShadowLightMatrixInv * world).xyz;
  }
}

fragment LitFS {
  in vec4 colour;
  in vec3 normal;
  in vec3 lightClip;
  out vec4 result;

  // 1 lit, 0 in shadow. The map holds 8-bit depth (80 world units over 255
  // steps), so a point counts as covered only when the stored depth lies
  // more than a step and a half nearer the light. Points outside the map are
  // lit.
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
    const vec3 towardLight = vec3(0.267, 0.802, -0.535);
    float lit = 0.4 + 0.6 * max(dot(normalize(normal), towardLight), 0.0) * Sunlight();
    result = vec4(colour.rgb * lit, colour.a);
  }
}

// The map is read texel by texel: filtering would blend depths across edges.
sampler Sampler_ShadowTexture {
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = LitVS;
    FragmentProgram = LitFS;
  }
}
