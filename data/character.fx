// A character's body: its texture (the palette of a default body, or the
// page mask of a drawn one: white paper, black ink) tinted by the vertex
// colour (white, or black on the back of a drawn head), under one fixed
// light from above. Black tints to a dark grey rather than to nothing, so
// the back of a head keeps its shading and reads as a head from behind. No shadow look-up: the design preview of the command center shows
// characters while its shadow map is cleared to black.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 WorldMatrix;
  uniform sampler2D Sampler_Texture;
}

vertex BodyVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColor;
  layout(location = 3) in vec2 inTexCoord;
  out vec4 colour;
  out vec3 normal;
  out vec2 texCoord;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    normal = (WorldMatrix * vec4(inNormal, 0.0)).xyz;
    colour = inColor;
    texCoord = inTexCoord;
  }
}

fragment BodyFS {
  in vec4 colour;
  in vec3 normal;
  in vec2 texCoord;
  out vec4 result;
  void main() {
    const vec3 towardLight = vec3(0.267, 0.802, -0.535);
    float n = length(normal) > 0.0 ? max(dot(normalize(normal), towardLight), 0.0) : 1.0;
    float lit = 0.45 + 0.6 * n;
    vec3 picture = texture(Sampler_Texture, texCoord).rgb;
    vec3 tint = mix(vec3(0.22), vec3(1.0), colour.rgb);
    result = vec4(picture * tint * lit, 1.0);
  }
}

sampler Sampler_Texture {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = BodyVS;
    FragmentProgram = BodyFS;
  }
}
