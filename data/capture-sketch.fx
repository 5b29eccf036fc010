// The page screen of the command center: the printable page with the
// captured drawing over it. ViewParams.y is 1 while the page mask is shown
// (its ink darkens the page and the data-flow outlines glow over it) and 0
// while the live preview is shown (the preview's ink in blue); ViewParams.x
// is the capture flash.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_Result;
  uniform sampler2D Sampler_Page;
  uniform sampler2D Sampler_DataFlow;
  uniform vec4 ViewParams;
}

vertex SketchVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 3) in vec2 inTexCoord;
  out vec2 texCoord;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    texCoord = inTexCoord;
  }
}

fragment SketchFS {
  in vec2 texCoord;
  out vec4 result;
  void main() {
    vec3 page = texture(Sampler_Page, texCoord).rgb;
    float paper = texture(Sampler_Result, texCoord).r;
    vec3 live = mix(vec3(0.1, 0.3, 0.9), page, paper);
    vec3 mask = page * paper;
    // The outlines are drawn across the whole data-flow target.
    float flow = texture(Sampler_DataFlow, texCoord).r;
    mask = mix(mask, vec3(0.1, 0.9, 1.0), flow * 0.8);
    vec3 colour = mix(live, mask, ViewParams.y);
    result = vec4(mix(colour, vec3(1.0), ViewParams.x), 1.0);
  }
}

sampler Sampler_Result {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

sampler Sampler_Page {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

sampler Sampler_DataFlow {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = SketchVS;
    FragmentProgram = SketchFS;
  }
}
