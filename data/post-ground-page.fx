// Ground-shadow pass, once per level build: the ground's page, a target of
// the page mask's size holding, for each texel of the mask, its paper (red,
// the mask's own value) and the ground shadow at the same place (green, the
// ground shadow target in slot 1 filtered there). The ground and the pits
// then read both with one look-up.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_First;
  uniform sampler2D Sampler_Second;
  // The ground shadow's texture coordinates as a function of the page's:
  // u = dot(.xyz, (page u, page v, 1)), and v likewise.
  uniform vec4 PageToShadowU;
  uniform vec4 PageToShadowV;
}

vertex PostVS {
  layout(location = 0) in vec3 inPosition;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
  }
}

fragment PostFS {
  out vec4 result;
  void main() {
    // A target's row 0 is its top row, as is the mask's: the pixel drawn and
    // the mask texel fetched are the same one.
    ivec2 texel = ivec2(gl_FragCoord.xy);
    float paper = texelFetch(Sampler_First, texel, 0).r;
    vec3 page = vec3(gl_FragCoord.xy / vec2(textureSize(Sampler_First, 0)), 1.0);
    vec2 shadowUv = vec2(dot(PageToShadowU.xyz, page), dot(PageToShadowV.xyz, page));
    float shade = texture(Sampler_Second, shadowUv).r;
    result = vec4(paper, shade, 0.0, 1.0);
  }
}

sampler Sampler_First {
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
}

sampler Sampler_Second {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = PostVS;
    FragmentProgram = PostFS;
    ZEnable = false;
    ZWriteEnable = false;
  }
}
